#pragma once

#include <QString>

// The program's own libraries that it loads when first needed rather than at
// start (the network client, the charts), each with the libraries it brings.
namespace PluginLibrary {

// The library FileName, loaded once and kept for the process's life: the one
// already in the process where a program links it, else the one installed
// beside the program (the build tree is laid out alike). Null when it cannot
// be loaded, with the loader's reason in Error.
void* Open(const char* FileName, QString& Error);

// Name's address in Library; null when it has none, with the reason in Error.
void* Find(void* Library, const char* Name, QString& Error);

}  // namespace PluginLibrary
