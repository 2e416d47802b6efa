// wom-service export as the next stage runs it, over each store backend: every submission once
// and in order across runs resumed from the cursor, in both forms, read back byte for byte by
// independent parsers (Python's json and xml modules); --since; a bad switch or a missing
// database refused; and a database of 100,000 submissions exported in the memory a thousand
// take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "service/support/store_backends.h"
#include "store.h"
#include "support/child_process.h"
#include "support/command.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

// Reads an export from stdin and prints one line per record, "ID HEX-OF-PAYLOAD" (a Base64
// payload decoded first), then "cursor ID COUNT".
constexpr const char* kReadBack = R"PY(
import base64, json, sys
import xml.etree.ElementTree as ET
form = sys.argv[1]
if form == "jsonl":
    for line in sys.stdin.buffer.read().decode("utf-8").splitlines():
        record = json.loads(line)
        if "cursor" in record:
            print("cursor", record["cursor"], record["count"])
        elif "payload" in record:
            print(record["id"], record["payload"].encode("utf-8").hex())
        else:
            print(record["id"], base64.b64decode(record["payload_base64"]).hex())
else:
    root = ET.fromstring(sys.stdin.buffer.read())
    for element in root:
        if element.tag == "CURSOR":
            print("cursor", element.get("AFTER"), element.get("COUNT"))
            continue
        payload = element.find("PAYLOAD")
        data = payload.text or ""
        raw = base64.b64decode(data) if payload.get("FORM") == "base64" else data.encode("utf-8")
        print(element.find("ID").text, raw.hex())
)PY";

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

class ServiceExport : public ::testing::TestWithParam<const StoreBackend*> {
  protected:
    const StoreBackend& backend() const { return *GetParam(); }
    void SetUp() override {
        std::string error;
        store_ = Store::open({.db = db_}, &error);
        ASSERT_TRUE(store_) << error;
        std::ofstream(dir_.file("read_back.py")) << kReadBack;
    }

    int64_t add(const std::string& payload) {
        SubmissionRecord s;
        s.submit_ident = "woid_1:" + std::to_string(++added_);
        s.user_ident = "U1";
        s.data_type = "TRACK_SUBMIT";
        StoreStatus status =
            store_->run([&](StoreTransaction& t) { return t.add_submission(&s, payload); });
        EXPECT_TRUE(status.ok) << status.error;
        return s.id;
    }

    // Runs the export with switches and hands back what the reader made of it, one line each.
    std::vector<std::string> exported(const std::vector<std::string>& switches,
                                      const std::string& form = "jsonl", int* exit = nullptr) {
        std::vector<std::string> argv = {WOM_SERVICE_EXE, "export", "--db", db_, "--format", form};
        argv.insert(argv.end(), switches.begin(), switches.end());
        ChildProcess process;
        std::string error;
        const std::string err = dir_.file("export.err");
        EXPECT_TRUE(process.start(argv, err, &error)) << error;
        const std::string text = process.read_rest(30000);
        const int status = process.wait_exit(30000);
        if (exit) {
            *exit = status;
            return {};
        }
        EXPECT_EQ(status, 0) << "export said: " << read_text(err);
        const std::string path = dir_.file("export.out");
        std::ofstream(path, std::ios::binary) << text;
        int read_status = -1;
        const std::string lines = run_command(
            "python3 " + dir_.file("read_back.py") + " " + form + " < " + path, &read_status);
        EXPECT_EQ(read_status, 0) << "not a valid export:\n" << text;
        std::vector<std::string> out;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    static std::string read_text(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir_{"wom-export"};
    const std::string db_ = backend().fresh_db(dir_);
    std::unique_ptr<Store> store_;
    int added_ = 0;
};

TEST_P(ServiceExport, EverySubmissionOnceAndInOrderAcrossResumedRuns) {
    // Payloads a careless writer would mangle: markup and quotes, line ends, control bytes,
    // bytes that are no UTF-8, and none at all.
    const std::vector<std::string> payloads = {
        "<TRACK_SUBMIT><FINGERPRINT>AQAA</FINGERPRINT></TRACK_SUBMIT>",
        "<script>alert(1)</script> \"quoted\" 'single' & \\back\\slash",
        "two\nlines\r\nand a tab\t",
        std::string("nul\0and\x01\x1f", 10),
        "\xff\xfe not UTF-8 \xc3",
        "",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
    };
    for (const char* form : {"jsonl", "xml"}) {
        SCOPED_TRACE(form);
        const std::string first = std::to_string(added_);
        std::vector<int64_t> ids;
        for (size_t i = 0; i < 4; ++i) {
            ids.push_back(add(payloads[i]));
        }
        std::vector<std::string> run1 = exported({"--after", first, "--limit", "3"}, form);
        // Added between the runs: the next run takes them after the rest.
        for (size_t i = 4; i < payloads.size(); ++i) {
            ids.push_back(add(payloads[i]));
        }
        ASSERT_FALSE(run1.empty());
        const std::string cursor1 = std::to_string(ids[2]);
        EXPECT_EQ(run1.back(), "cursor " + cursor1 + " 3");
        std::vector<std::string> run2 = exported({"--after", cursor1}, form);
        ASSERT_FALSE(run2.empty());
        EXPECT_EQ(run2.back(),
                  "cursor " + std::to_string(ids.back()) + " " + std::to_string(ids.size() - 3));
        std::vector<std::string> run3 = exported({"--after", std::to_string(ids.back())}, form);
        EXPECT_EQ(run3, (std::vector<std::string>{"cursor " + std::to_string(ids.back()) + " 0"}));

        std::vector<std::string> records(run1.begin(), run1.end() - 1);
        records.insert(records.end(), run2.begin(), run2.end() - 1);
        std::vector<std::string> expected;
        for (size_t i = 0; i < payloads.size(); ++i) {
            // XML carries no NUL or other control byte, so those come through in Base64: the
            // bytes are the same either way.
            expected.push_back(std::to_string(ids[i]) + " " + hex(payloads[i]));
        }
        EXPECT_EQ(records, expected);
    }
}

TEST_P(ServiceExport, SinceStartsAtTheFirstReceivedThen) {
    const char* received[] = {"2026-02-27T23:59:59Z", "2026-02-28T00:00:00Z",
                              "2026-03-01T08:00:00Z"};
    std::vector<int64_t> ids;
    for (const char* when : received) {
        ids.push_back(add(when));
        ASSERT_TRUE(backend().execute(db_, "UPDATE submissions SET received = '" +
                                               std::string(when) +
                                               "' WHERE id = " + std::to_string(ids.back())));
    }
    const auto ids_of = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            out.push_back(line.substr(0, line.find(' ')));
        }
        return out;
    };
    const std::string b = std::to_string(ids[1]);
    const std::string c = std::to_string(ids[2]);
    EXPECT_EQ(ids_of(exported({"--since", "2026-02-28"})),
              (std::vector<std::string>{b, c, "cursor"}));
    EXPECT_EQ(ids_of(exported({"--since", "2026-02-28T00:00:01Z"})),
              (std::vector<std::string>{c, "cursor"}));
    EXPECT_EQ(ids_of(exported({"--since", "2026-01-01T00:00:00", "--after", b})),
              (std::vector<std::string>{c, "cursor"}));
    EXPECT_EQ(exported({"--since", "2027-01-01"}), (std::vector<std::string>{"cursor 0 0"}));
    for (const char* bad :
         {"2026-02-30", "2026-13-01", "yesterday", "2026-03-01 08:00:00", "2026-03-01T24:00:00Z"}) {
        int status = 0;
        exported({"--since", bad}, "jsonl", &status);
        EXPECT_EQ(status, 2) << bad;
    }
    int status = 0;
    exported({"--after", "-1"}, "jsonl", &status);
    EXPECT_EQ(status, 2);
    // A mistyped database name is refused, not made into an empty database.
    const std::string missing = dir_.file("mistyped.db");
    ChildProcess process;
    std::string error;
    ASSERT_TRUE(process.start({WOM_SERVICE_EXE, "export", "--db", missing},
                              dir_.file("missing.err"), &error))
        << error;
    EXPECT_EQ(process.wait_exit(30000), 1);
    EXPECT_FALSE(std::ifstream(missing)) << "export made " << missing;
}

// The export reads a page at a time: 100,000 submissions (100 MB of payload) take no more
// memory than the first thousand.
TEST_P(ServiceExport, SlowHundredThousandInTheMemoryOfAThousand) {
    constexpr int kRows = 100000;
    constexpr int kPerWork = 10000;
    const std::string payload(1000, 'p');
    for (int done = 0; done < kRows; done += kPerWork) {
        StoreStatus status = store_->run([&](StoreTransaction& t) {
            for (int i = 0; i < kPerWork; ++i) {
                SubmissionRecord s;
                s.submit_ident = std::to_string(done + i);
                StoreStatus added = t.add_submission(&s, payload);
                if (!added.ok) {
                    return added;
                }
            }
            return StoreStatus{};
        });
        ASSERT_TRUE(status.ok) << status.error;
    }
    store_.reset();
    // Peak memory of one export, read line by line as it comes, checking the ids rise by one.
    const auto peak_kb = [&](const std::vector<std::string>& switches, int expected) {
        std::vector<std::string> argv = {WOM_SERVICE_EXE, "export", "--db", db_};
        argv.insert(argv.end(), switches.begin(), switches.end());
        ChildProcess process;
        std::string error;
        EXPECT_TRUE(process.start(argv, dir_.file("export.err"), &error)) << error;
        std::string line;
        int records = 0;
        while (process.read_line(&line, 60000) && line.rfind("{\"id\":", 0) == 0) {
            const long id = std::strtol(line.c_str() + 6, nullptr, 10);
            if (id != records + 1) {
                ADD_FAILURE() << "record " << records + 1 << " came as " << line.substr(0, 40);
                break;
            }
            ++records;
        }
        EXPECT_EQ(records, expected);
        EXPECT_EQ(line, "{\"cursor\":" + std::to_string(expected) +
                            ",\"count\":" + std::to_string(expected) + "}");
        EXPECT_EQ(process.wait_exit(60000), 0) << read_text(dir_.file("export.err"));
        return process.peak_memory_kb();
    };
    const long thousand = peak_kb({"--limit", "1000"}, 1000);
    const long all = peak_kb({}, kRows);
    ASSERT_GT(thousand, 0);
    // Holding even a tenth of the rows would take 10 MB more.
    EXPECT_LT(all, thousand + 8 * 1024)
        << "KiB: " << thousand << " for 1,000, " << all << " for 100,000";
}

INSTANTIATE_TEST_SUITE_P(, ServiceExport, ::testing::ValuesIn(store_backends()),
                         store_backend_name);

}  // namespace
