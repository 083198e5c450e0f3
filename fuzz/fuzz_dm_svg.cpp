// Arbitrary bytes as a template SVG: through the checker from memory and from a file (which must
// agree), and through the XML document class's queries and the template-image marking.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "core/svg/SvgChecker.h"
#include "core/xml/CXml.h"

// Each input builds its file path from the stored folder, so the initializer has to run first. The
// in-memory check's verdict, code and line are the reference for the file check, and a difference
// aborts, which the fuzzer reports as a crash. Results of the XML queries are not compared, and
// the marking calls run only when the text loads as a document.
static const std::string* g_folder = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = &fuzz::MakeScratchFolder("dm-svg-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    error_info fromMemory{0, 0};
    const bool passed = check_svg_text(text.data(), text.size(), &fromMemory);
    const std::string path = *g_folder + "/input.svg";
    {
        fuzz::WriteFile(path, data, size);
        error_info fromFile{0, 0};
        if (check_svg(path.c_str(), &fromFile) != passed || fromFile.code != fromMemory.code ||
            fromFile.line != fromMemory.line) {
            abort();
        }
        unlink(path.c_str());
    }
    // A pass must carry code 0 and line -1, a refusal a non-zero code; a refusal's line is not
    // checked here.
    if (passed != (fromMemory.code == 0) || (passed && fromMemory.line != -1)) {
        abort();
    }

    pelor::ubodatamanager::Xml::CXml xml;
    xml.GetString(text, "svg/g", "id");
    xml.getDisplayValue(text, "themeName", "jp");
    xml.GetThemeLayoutData(text, "A4", "portrait");
    xml.GetDefaultFontSize(text, "A4", "portrait");
    std::vector<std::string> ids;
    xml.GetTempalteImageObjectId(text, "//nsTag0:image", ids);
    std::vector<std::string> written;
    // The second id holds both quote characters, so neither attribute quoting style can take it
    // unescaped.
    xml.SetTempalteImageId(text, {"a", "b'\"c"}, written);
    if (xml.setXmlString(text)) {
        xml.setCalendarText("a", "1 & <2>", "#000", "", "Sans W3", "3", "#fff", "", "", "sep");
        xml.setCalendarText("b", "x", "#111", "", "");
        xml.setDiscLabelValue("outsidediameter", "r", "58");
        std::string out;
        xml.getXmlString(out);
    }
    return 0;
}
