// The template SVG checker on a generated template of about 20 MB (50,000 drawing elements with
// style attributes, url() fills, masks and clip paths, image hrefs and texts, plus a style sheet),
// beside a libxml2 text-reader walk over every node and attribute of the same file with the
// same parse options: the least any streaming check of each node has to pay. The file is
// written once and read from the page cache by both.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRatio.h"
#include "core/svg/SvgChecker.h"
#include "core/xml/XmlLibrary.h"

namespace {

// Sets the size of the generated template, which Template builds as one string and File writes to
// disk once. The check and the reader walk both open that file by path on each pass, so their
// times cover the same bytes. The entity benchmark needs no file and checks two short documents
// held in memory. main builds the file before the first benchmark starts.
constexpr int kElements = 50000;

// Builds the same text on every run, since each number in it comes from a loop counter. The
// gradients come first, then the elements cycle through four kinds, 12,500 rounds of path, image,
// rect and text with its use.
std::string Template() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"2480\" height=\"3508\" viewBox=\"0 0 2480 3508\">\n<defs>\n"
        "<style type=\"text/css\">.st0{fill:url(#g0);} .st1{stroke:url(#g1);}</style>\n";
    // Holds one formatted element at a time. snprintf cuts at 1023 characters, and a cut element
    // would leave broken markup, so a longer format string needs a larger buffer.
    char line[1024];
    for (int i = 0; i < 64; ++i) {
        // With i below 64 the product is at most 2,551,689, so %06x yields exactly six hex digits:
        // i = 1 gives 40503, written as #009e37.
        std::snprintf(line, sizeof line,
                      "<linearGradient id=\"g%d\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
                      "<stop offset=\"0\" style=\"stop-color:#%06x\"/><stop offset=\"1\" "
                      "style=\"stop-color:#000000;stop-opacity:0.5\"/></linearGradient>\n",
                      i, i * 40503 % 0xffffff);
        text += line;
    }
    text += "</defs>\n";
    for (int i = 0; i < kElements; ++i) {
        // Both remainders keep the position inside the 2480 by 3508 view box: i = 3000 gives x =
        // 520 and y = 21000 % 3508 = 3460.
        const int x = i % 2480, y = (i * 7) % 3508;
        switch (i % 4) {
            case 0:
                // i is a multiple of 4 here, so the fills use g0, g4 and so on up to g60, and the
                // clip paths c0, c4, c8 and c12. The template defines the gradients but no clip
                // path, mask, filter or marker, so the check in File passes only if such
                // references are accepted.
                std::snprintf(line, sizeof line,
                              "<path id=\"p%d\" class=\"st0\" style=\"fill:url(#g%d);"
                              "stroke:#231815;stroke-width:0.75;stroke-miterlimit:10;"
                              "opacity:0.9;stroke-linecap:round;stroke-linejoin:round;"
                              "paint-order:stroke fill markers\" d=\"M%d,%d c10.5,-3.25 21.75,4.5 "
                              "30.25,12.125 "
                              "s18.5,22.75 9.375,31.5 l-12.25,8.875 c-6.5,4.75 -15.25,2.125 "
                              "-21.5,-3.375 S%d,%d %d,%d z m4.5,2.25 l8.125,-6.5 l3.75,9.25 "
                              "l-11.875,-2.75 z\" clip-path=\"url(#c%d)\"/>\n",
                              i, i % 64, x, y, x + 3, y + 5, x, y, i % 16);
                break;
            case 1:
                // %05d pads to five digits and i stays below 50000, so the image name and the slot
                // name have the same length in every image element.
                std::snprintf(
                    line, sizeof line,
                    "<image id=\"i%d\" x=\"%d\" y=\"%d\" width=\"240\" height=\"180\" "
                    "preserveAspectRatio=\"xMidYMid slice\" "
                    "xlink:href=\"images/photo_%05d.jpg\" mask=\"url(#m%d)\" "
                    "transform=\"matrix(0.9848 -0.1736 0.1736 0.9848 %d.25 %d.75)\" "
                    "style=\"opacity:0.95;filter:url(#f%d);image-rendering:optimizeQuality;"
                    "mix-blend-mode:multiply;isolation:isolate\" "
                    "data-slot=\"imageSlot%05d-frame-layer-with-a-long-name\"/>\n",
                    i, x, y, i, i % 8, x, y, i % 4, i);
                break;
            case 2:
                // Uses url() both bare and with quotes inside, in attributes as well as in the
                // style. (i + 1) % 64 wraps within the 64 gradients, so both ids are defined.
                std::snprintf(line, sizeof line,
                              "<rect id=\"r%d\" x=\"%d\" y=\"%d\" width=\"120.5\" "
                              "height=\"80.25\" rx=\"4\" fill=\"url(#g%d)\" "
                              "stroke=\"url('#g%d')\" stroke-width=\"1.5\" "
                              "style=\"fill-opacity:0.8;stroke-dasharray:4 2 1 2;"
                              "marker-start:url(#ms);marker-end:url(#me);stroke-linejoin:round;"
                              "vector-effect:non-scaling-stroke\" "
                              "transform=\"translate(%d.5 %d.5) rotate(%d)\" "
                              "data-note=\"background panel number %05d of the page\"/>\n",
                              i, x, y, i % 64, (i + 1) % 64, x, y, i % 360, i);
                break;
            default:
                // i leaves remainder 3 here, so i - 3 is the path written earlier in the same
                // group of four: text t7 is followed by a use of p4, which exists. This is the one
                // kind that adds character data and writes two elements in one round.
                std::snprintf(line, sizeof line,
                              "<text id=\"t%d\" x=\"%d\" y=\"%d\" fill=\"#231815\" "
                              "style=\"font-family:'Sans W3','Gothic Medium';font-size:24px;"
                              "letter-spacing:0.05em;font-weight:bold;text-anchor:middle;"
                              "dominant-baseline:central\" transform=\"matrix(1 0 0 1 %d %d)\">"
                              "Happy Birthday %d - with all our love, from all of us here, "
                              "and many happy returns of the day to you and yours"
                              "</text>\n<use xlink:href=\"#p%d\" x=\"%d\" y=\"%d\" "
                              "style=\"fill:url(#g%d)\"/>\n",
                              i, x, y, x, y, i, i - 3, x, y, i % 64);
                break;
        }
        text += line;
    }
    return text + "</svg>\n";
}

// Owns the template on disk: the constructor writes and checks it, the destructor deletes it. The
// process id in the name keeps runs going on at the same time apart.
struct File {
    std::string path;
    size_t size = 0;
    File() {
        const char* base = getenv("TMPDIR");
        path = std::string(base != nullptr ? base : "/tmp") + "/bench_dm_svg_" +
               std::to_string(getpid()) + ".svg";
        const std::string text = Template();
        size = text.size();
        FILE* file = std::fopen(path.c_str(), "wb");
        // A short write, for example on a full disk, ends the run here, because both benchmarks
        // would otherwise measure a truncated document.
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            std::abort();
        }
        std::fclose(file);
        error_info info{0, 0};
        if (!check_svg(path.c_str(), &info)) {  // the template must pass, or nothing is measured
            std::fprintf(stderr, "generated template refused: %d at line %ld\n", info.code,
                         static_cast<long>(info.line));
            std::abort();
        }
    }
    ~File() { unlink(path.c_str()); }
};

// Builds the file on the first call and returns the same object afterwards. The destructor runs at
// normal exit, after the benchmarks have finished with the path.
File& TheFile() {
    static File file;
    return file;
}

// Times opening, parsing and checking together. The constructor has already seen this file
// accepted, so a pass goes through the whole document and does not stop at an early refusal.
void BM_Ours_CheckSvg(benchmark::State& state) {
    const File& file = TheFile();
    for (auto _ : state) {
        error_info info{0, 0};
        benchmark::DoNotOptimize(check_svg(file.path.c_str(), &info));
    }
    // Reports throughput from the file size. The reader walk uses the same formula, so the two
    // rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size));
}

// Opens a new reader in each pass, since a reader moves forward only and the check also starts
// from the path each time.
void BM_Reference_ReaderWalk(benchmark::State& state) {
    const File& file = TheFile();
    for (auto _ : state) {
        xmlTextReaderPtr reader =
            xmlReaderForFile(file.path.c_str(), nullptr, pelor::ubodatamanager::Xml::kParseOptions);
        size_t bytes = 0;
        // The call returns 1 for each node, 0 at the end and -1 on a parse error, so either of the
        // last two ends the walk. End tags arrive as nodes of their own and take the else branch
        // below.
        while (xmlTextReaderRead(reader) == 1) {
            const xmlChar* name = xmlTextReaderConstLocalName(reader);
            benchmark::DoNotOptimize(name);
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
                // Steps from the element to its first attribute and then along the rest. The next
                // xmlTextReaderRead carries on from the element, so there is no need to move back.
                while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                    benchmark::DoNotOptimize(xmlTextReaderConstLocalName(reader));
                    const xmlChar* value = xmlTextReaderConstValue(reader);
                    // Counts the values present, not their lengths. The sum exists to give each
                    // fetched value a use that the compiler must keep.
                    bytes += value != nullptr ? 1 : 0;
                }
            } else {
                benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
            }
        }
        benchmark::DoNotOptimize(bytes);
        xmlFreeTextReader(reader);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size));
}

// Nested entities whose full expansion would be 10^9 bytes, referenced from text and from an
// attribute: the time to refuse them once the expansion passes its bound of 1 MiB.
void BM_Ours_RefuseEntityBomb(benchmark::State& state) {
    // a0 is ten bytes and each further entity names the one before it ten times, so a1 stands for
    // 100 bytes, a2 for 1000 and a9 for 10^10. The declarations themselves stay a few hundred
    // bytes long.
    std::string doctype = "<!DOCTYPE svg [<!ENTITY a0 \"xxxxxxxxxx\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            doctype += "&a" + std::to_string(i - 1) + ";";
        }
        doctype += "\">";
    }
    doctype += "]><svg xmlns=\"http://www.w3.org/2000/svg\">";
    // Both documents share the declarations and differ in where a9 is used, so one pass covers
    // expansion in element content and in an attribute value.
    const std::string inText = doctype + "<text>&a9;</text></svg>";
    const std::string inAttribute = doctype + "<rect fill=\"&a9;\"/></svg>";
    for (auto _ : state) {
        error_info info{0, 0};
        // The checks run left to right, so the first code is examined before the second call can
        // overwrite info. A refusal with a code other than -1000 counts as a failure too, because
        // it would time a different path.
        if (check_svg_text(inText.data(), inText.size(), &info) || info.code != -1000 ||
            check_svg_text(inAttribute.data(), inAttribute.size(), &info) || info.code != -1000) {
            state.SkipWithError("entity bomb not refused");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_Ours_RefuseEntityBomb)->Unit(benchmark::kMillisecond)->UseRealTime();
// A pass over the whole template is long, so two seconds are asked for to average over more
// passes. The reader walk gets the same setting.
BENCHMARK(BM_Ours_CheckSvg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Reference_ReaderWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    // Evaluating the size argument builds, writes and checks the template, which keeps that work
    // out of the first benchmark.
    std::printf("template: %d elements, %zu bytes\n", kElements, TheFile().size);
    // The strings repeat the benchmark function names, so renaming a function means changing its
    // string here as well.
    return RunWithRatios(argc, argv,
                         {{"svg_check_20mb", "BM_Ours_CheckSvg", "BM_Reference_ReaderWalk"}});
}
