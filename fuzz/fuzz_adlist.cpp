// Reading an ad list never crashes and nothing escapes: any body is parsed
// and handed to a real ad manager showing into a real link label, first as
// the list it is, then with its text as the root path.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/CommUnits/ZarnAdMgr.h"
#include "Common/CommUnits/ZarnLinkLabel.h"
#include "platform/XmlDocument.h"

namespace {
QApplication* app = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<TXmlDocument> doc = TXmlDocument::Parse(body);
    TZarnLinkLabel label;
    label.setAutoSize(true);
    TZarnAdMgr manager;
    manager.SetEnabled(false);
    manager.SetAdLabel(&label);
    for (const std::string& path : {std::string("adinfo"), body.substr(0, 64)}) {
        manager.SetXmlPath(path);
        try {
            manager.HandleResponse(nullptr, body, doc.get());
            manager.SetShowMode(TZarnAdMgr::asmRandom);
            manager.TimerTick();
        } catch (...) {
            std::abort();  // the manager must report through OnError, never throw
        }
    }
    return 0;
}
