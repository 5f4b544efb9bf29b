#pragma once

// Windows: the program is a window program, which Windows starts without a
// console. In one of the command line's modes its output is made to read as
// the Linux build's: UTF-8 with \n line ends, to a file or pipe as given, else
// to the console it was started from.
namespace ConsoleOutput {

void Prepare();

}  // namespace ConsoleOutput
