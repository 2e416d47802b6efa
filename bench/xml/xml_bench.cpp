// Parses and renders one generated document of about 1 MB (nested elements, attributes,
// texts and entities) with our XML library and with pugixml as the anchor. Both sides run in
// the same process, alternating round by round (and which goes first), so a busy neighbour or a
// frequency change hits both alike; each round yields one ratio, and the median of those
// ratios is the figure. Rendering on both sides is indented by two spaces with one element per
// line; pugixml writes into a string reserved once, as our buffer is reused by the allocator.
// Times are the thread's CPU time, which a busy machine disturbs less than the wall clock.
// The C library is told to keep freed memory: otherwise every parse of the anchor maps and
// zeroes its 1 MB copy and its pages afresh (about 580 page faults, three times its parse time),
// and each side's frees trim the heap the other side then faults back in.
//
//   xml_bench [--rounds N] [--round-ms M]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <pugixml.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/memory.h"
#include "xml/xml.h"

namespace {

std::string make_document() {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<CATALOG version=\"3\">\n";
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int disc = 0; doc.size() < 1000000; ++disc) {
        doc += "  <DISC id=\"" + std::to_string(disc) + "\" title=\"Songs &amp; Stories &#8364;" +
               std::to_string(next() % 1000) + "\" flags=\"&lt;new&gt;\">\n";
        for (int track = 1; track <= 8; ++track) {
            doc += "    <TRACK n=\"" + std::to_string(track) + "\" length=\"" +
                   std::to_string(next() % 400000) + "\">\n";
            doc += "      <TITLE>Track " + std::to_string(track) +
                   " &quot;Live&quot; at O&apos;Brien&apos;s &amp; more</TITLE>\n";
            doc += "      <FINGERPRINT type=\"chroma\">";
            for (int i = 0; i < 6; ++i) {
                doc += "AQAAE0mUaEkSRZEGAAAA" + std::to_string(next() % 100000);
            }
            doc += "</FINGERPRINT>\n";
            doc += "      <EMPTY/>\n";
            doc += "    </TRACK>\n";
        }
        doc += "  </DISC>\n";
    }
    doc += "</CATALOG>\n";
    return doc;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "xml_bench: %s\n", what);
    std::exit(1);
}

// Keeps a result observable so the work producing it is not optimised away.
volatile size_t g_sink = 0;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// One side of a comparison: a call that does the work once and returns the bytes it handled.
struct Side {
    const char* name;
    size_t (*run)(void* context);
    void* context;
};

struct Fixture {
    std::string doc;
    uXMLElement* our_tree = nullptr;
    pugi::xml_document pugi_tree;
    StringWriter pugi_out;
};

size_t parse_ours(void* context) {
    const std::string& doc = static_cast<Fixture*>(context)->doc;
    uXMLElement* root = nullptr;
    if (uXMLParseBuf(doc.data(), static_cast<uint32_t>(doc.size()), &root) != 0) {
        fail("our parse failed");
    }
    g_sink = g_sink + reinterpret_cast<uintptr_t>(root->first_child);
    uXMLReleaseElement(&root);
    return doc.size();
}

size_t parse_pugixml(void* context) {
    const std::string& doc = static_cast<Fixture*>(context)->doc;
    pugi::xml_document tree;
    if (!tree.load_buffer(doc.data(), doc.size())) {
        fail("pugixml parse failed");
    }
    g_sink = g_sink + reinterpret_cast<uintptr_t>(tree.first_child().internal_object());
    return doc.size();
}

size_t render_ours(void* context) {
    char* text = uXMLRenderToStr(static_cast<Fixture*>(context)->our_tree, true);
    if (!text) {
        fail("our render failed");
    }
    const size_t bytes = std::strlen(text);
    g_sink = g_sink + static_cast<unsigned char>(text[bytes / 2]);
    plat_free(text);
    return bytes;
}

size_t render_pugixml(void* context) {
    auto* f = static_cast<Fixture*>(context);
    f->pugi_out.out.clear();  // keeps the capacity reserved up front
    f->pugi_tree.save(f->pugi_out, "  ");
    const std::string& out = f->pugi_out.out;
    g_sink = g_sink + static_cast<unsigned char>(out[out.size() / 2]);
    return out.size();
}

// This thread's CPU time, so the time the machine's other work holds the core is not counted.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds per call over the given number of calls.
double time_side(const Side& side, int calls) {
    const double start = cpu_seconds();
    for (int i = 0; i < calls; ++i) {
        side.run(side.context);
    }
    return (cpu_seconds() - start) / calls;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void compare(const char* op, const Side& ours, const Side& anchor, int rounds, double round_s) {
    const double bytes = static_cast<double>(ours.run(ours.context));
    const double anchor_bytes = static_cast<double>(anchor.run(anchor.context));
    // Calls per round from a first estimate, so each side spends about round_s per round.
    const int our_calls = std::max(1, static_cast<int>(round_s / time_side(ours, 3)));
    const int anchor_calls = std::max(1, static_cast<int>(round_s / time_side(anchor, 3)));
    std::vector<double> ratios, our_rates, anchor_rates;
    for (int r = 0; r < rounds; ++r) {
        double ours_s, anchor_s;
        if (r % 2 == 0) {
            ours_s = time_side(ours, our_calls);
            anchor_s = time_side(anchor, anchor_calls);
        } else {
            anchor_s = time_side(anchor, anchor_calls);
            ours_s = time_side(ours, our_calls);
        }
        const double our_rate = bytes / ours_s, anchor_rate = anchor_bytes / anchor_s;
        our_rates.push_back(our_rate);
        anchor_rates.push_back(anchor_rate);
        ratios.push_back(our_rate / anchor_rate);
    }
    auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "%-6s ours %7.1f MB/s  %s %7.1f MB/s  ours/%s median %.2f  (rounds %d, %.2f..%.2f)\n", op,
        median(our_rates) / 1e6, anchor.name, median(anchor_rates) / 1e6, anchor.name,
        median(ratios), rounds, *lo, *hi);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    int round_ms = 40;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--round-ms") == 0 && i + 1 < argc) {
            round_ms = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--round-ms M]\n", argv[0]);
            return 2;
        }
    }
    if (rounds < 1 || round_ms < 1) {
        fail("rounds and round time must be positive");
    }
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    // Started once per run, before anything else: it cannot be started already.
    (void)plat_mem_init();
    {
        Fixture f;
        f.doc = make_document();
        if (uXMLParseBuf(f.doc.data(), static_cast<uint32_t>(f.doc.size()), &f.our_tree) != 0 ||
            !f.pugi_tree.load_buffer(f.doc.data(), f.doc.size())) {
            fail("parse failed");
        }
        f.pugi_out.out.reserve(2 * f.doc.size());
        std::printf("document: %zu bytes\n", f.doc.size());
        const double round_s = round_ms / 1000.0;
        compare("parse", Side{"ours", parse_ours, &f}, Side{"pugixml", parse_pugixml, &f}, rounds,
                round_s);
        compare("render", Side{"ours", render_ours, &f}, Side{"pugixml", render_pugixml, &f},
                rounds, round_s);
        uXMLReleaseElement(&f.our_tree);
    }
    // Stopped once at the end of the run, after the start above.
    (void)plat_mem_shutdown();
    return 0;
}
