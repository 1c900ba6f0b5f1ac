// The check against a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/line_recorder.h"
#include "test_https_server.h"
#include "update/update_check.h"

namespace plotwell {
namespace {

using test::LineRecorder;
using test::TestHttpsServer;
using Lines = std::vector<std::string>;

// What one check left behind: the lines it logged and the offers it handed over, in order.
struct CheckRun {
    Lines lines;
    std::vector<UpdateOffer> offers;
};

// The suite shares one server, so making certificates and starting Python happen once. Files and
// the request log carry over from test to test, which is why the tests use folder names of their
// own.
class UpdateCheck : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<TestHttpsServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    static TestHttpsServer& server() { return *server_; }

    // Runs the whole check; the hand-over answers with `hand_over_error`.
    static CheckRun run(const UpdateSettings& settings,
                        std::optional<std::string> hand_over_error = std::nullopt) {
        CheckRun result;
        LineRecorder recorder;
        // The offer is recorded before the answer is given, so a refused hand-over still shows in
        // offers. The results are read as soon as the call returns, so the check must have
        // finished by then.
        perform_update_check(settings, recorder.sink(), [&](UpdateOffer offer) -> Result<void> {
            result.offers.push_back(std::move(offer));
            if (hand_over_error)
                return Error{*hand_over_error};
            return {};
        });
        result.lines = recorder.lines();
        return result;
    }

    // Requests the server received below /{folder}.
    static Lines requests_under(const std::string& folder) {
        // A prefix match on the logged path: newer/ matches /newer/1.0.10/patch_notes.txt, while
        // /redirect/auto/ is not counted for auto/. The closing slash in the argument keeps out a
        // folder whose name merely starts the same.
        Lines found;
        for (const auto& line : server().requests())
            if (line.starts_with("/" + folder))
                found.push_back(line);
        return found;
    }

    static std::string listing_of(const std::vector<std::string>& folders) {
        std::string html = "<html><body>\n";
        for (const auto& folder : folders)
            html += "<a href=\"" + folder + "/\">" + folder + "/</a>\n";
        return html + "</body></html>\n";
    }

private:
    // Made and destroyed by the suite hooks, so server() must not be called before SetUpTestSuite
    // or after TearDownTestSuite.
    static inline std::unique_ptr<TestHttpsServer> server_;
};

// Compared number by number, 1.0.10 is above 1.0.7, though as text it sorts below it. The old
// notes for 1.0.7 are there so that fetching from the wrong folder would show. The CRLF, the
// multi-byte characters and the tags in the notes must arrive byte for byte.
TEST_F(UpdateCheck, newerVersion_printsEveryLineAndHandsOverNotesUnchanged) {
    const std::string listing = listing_of({"1.0.6", "1.0.7", "1.0.10"});
    const std::string notes = "Fixes:\r\n- caf\xc3\xa9 \xe2\x9c\x85\n<b>not markup</b>\n";
    server().write_file("newer/index.html", listing);
    server().write_file("newer/1.0.10/patch_notes.txt", notes);
    server().write_file("newer/1.0.7/patch_notes.txt", "old");
    const UpdateSettings settings = server().settings("newer/");

    const CheckRun run = this->run(settings);

    EXPECT_EQ(run.lines, (Lines{"[Update] Checking URL: " + settings.base_url,
                                "[Update] Manifest fetched (" + std::to_string(listing.size()) +
                                    " bytes). Parsing versions...",
                                "[Update] Found versions: ['1.0.6', '1.0.7', '1.0.10']",
                                "[Update] Latest version on server: 1.0.10 (Current: 1.0.7)",
                                "[Update] Update available: 1.0.10",
                                "[Update] Fetching patch notes for 1.0.10...",
                                "[Update] Patch notes fetched successfully."}));
    ASSERT_EQ(run.offers.size(), 1u);
    EXPECT_EQ(run.offers[0].version, "1.0.10");
    EXPECT_EQ(run.offers[0].notes, notes);
    // The program names itself on the listing request only.
    EXPECT_EQ(requests_under("newer/"),
              (Lines{"/newer/\tPlotwellApp/1.0.7", "/newer/1.0.10/patch_notes.txt\t-"}));
}

// The newest listed version equals the current one, 1.0.7, so the check stops after the
// comparison. The single logged request is the listing; a second would mean that notes were
// fetched for nothing.
TEST_F(UpdateCheck, latestNotNewer_endsWithoutNotesRequest) {
    server().write_file("same/index.html", listing_of({"1.0.5", "1.0.7"}));
    const CheckRun run = this->run(server().settings("same/"));

    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[run.lines.size() - 2],
              "[Update] Latest version on server: 1.0.7 (Current: 1.0.7)");
    EXPECT_EQ(run.lines.back(), "[Update] No update required.");
    EXPECT_TRUE(run.offers.empty());
    EXPECT_EQ(requests_under("same/").size(), 1u);
}

// The link to the parent folder holds no version. The empty result is still logged as [] before
// the check ends, which makes four lines with the address and the byte count.
TEST_F(UpdateCheck, listingWithoutVersions_saysSo) {
    server().write_file("none/index.html", "<html><a href=\"../\">Parent</a></html>");
    const CheckRun run = this->run(server().settings("none/"));

    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[2], "[Update] Found versions: []");
    EXPECT_EQ(run.lines[3], "[Update] No valid versions found.");
    EXPECT_TRUE(run.offers.empty());
}

// Both texts mean 1.0.8, and the later one in the listing wins. Notes exist under 01.0.8 alone, so
// receiving zero proves that the address keeps the text as listed instead of rebuilding it from
// numbers.
TEST_F(UpdateCheck, equalVersionsWrittenDifferently_lastOneIsUsedInAddresses) {
    server().write_file("zero/index.html", listing_of({"1.0.8", "01.0.8"}));
    server().write_file("zero/01.0.8/patch_notes.txt", "zero");
    const CheckRun run = this->run(server().settings("zero/"));

    EXPECT_EQ(run.lines[2], "[Update] Found versions: ['1.0.8', '01.0.8']");
    EXPECT_EQ(run.lines[3], "[Update] Latest version on server: 01.0.8 (Current: 1.0.7)");
    ASSERT_EQ(run.offers.size(), 1u);
    EXPECT_EQ(run.offers[0].version, "01.0.8");
    EXPECT_EQ(run.offers[0].notes, "zero");
}

// Trouble with the notes does not stop the offer: a fallback text is handed over instead. In the
// bad file the letters caf take positions 0 to 2, and byte 0xe9 at 3 opens a three-byte sequence
// that the end of the data cuts short.
TEST_F(UpdateCheck, notesMissingOrNotUtf8_fallBackAndStillHandOver) {
    server().write_file("nonotes/index.html", listing_of({"1.0.8"}));
    server().write_file("badnotes/index.html", listing_of({"1.0.8"}));
    server().write_file("badnotes/1.0.8/patch_notes.txt", "caf\xe9");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nonotes/", "[Update] Could not fetch patch notes: HTTP Error 404: File not found"},
        {"badnotes/", "[Update] Could not fetch patch notes: invalid UTF-8: byte 0xe9 at "
                      "position 3: unexpected end of data"},
    };
    for (const auto& [folder, line] : cases) {
        const CheckRun run = this->run(server().settings(folder));
        EXPECT_EQ(run.lines.back(), line);
        ASSERT_EQ(run.offers.size(), 1u) << folder;
        EXPECT_EQ(run.offers[0].version, "1.0.8");
        EXPECT_EQ(run.offers[0].notes, "See release page for details.");
    }
}

// There is one offer because the callback ran and then returned its error. That error becomes the
// last line, after the one for the fetched notes.
TEST_F(UpdateCheck, handOverFails_endsTheCheck) {
    server().write_file("gone/index.html", listing_of({"1.0.9"}));
    server().write_file("gone/1.0.9/patch_notes.txt", "n");
    const CheckRun run = this->run(server().settings("gone/"), "main window no longer exists");

    ASSERT_EQ(run.offers.size(), 1u);
    EXPECT_EQ(run.lines.back(), "Update check failed: main window no longer exists");
    EXPECT_EQ(run.lines[run.lines.size() - 2], "[Update] Patch notes fetched successfully.");
}

TEST_F(UpdateCheck, byteCountIsBytesNotCharacters) {
    std::string listing = "<a href=\"1.0.7/\">1.0.7/</a>\n";
    // The link takes 28 bytes; 484 two-byte characters bring it to 996, one space to 997 and the
    // last character to 1000. That is 514 characters, so counting characters would give a
    // different line.
    while (listing.size() + 2 <= 997)
        listing += "\xc3\xa9"; // two bytes, one character
    listing.resize(997, ' ');
    listing += "\xe2\x9c\x85"; // three bytes, one character
    ASSERT_EQ(listing.size(), 1000u);
    server().write_file("bytes/index.html", listing);

    const CheckRun run = this->run(server().settings("bytes/"));
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[1], "[Update] Manifest fetched (1000 bytes). Parsing versions...");
}

// The tag fills bytes 0 to 16 and caf 17 to 19, so 0xe9 is at 20. The < after it cannot continue
// the sequence, hence another message than for notes cut off at the end. With two lines in all,
// the encoding error comes before the byte count would be logged.
TEST_F(UpdateCheck, listingNotUtf8_fails) {
    server().write_file("latin1/index.html", "<a href=\"1.0.9/\">caf\xe9</a>\n");
    const UpdateSettings settings = server().settings("latin1/");
    const CheckRun run = this->run(settings);

    EXPECT_EQ(run.lines, (Lines{"[Update] Checking URL: " + settings.base_url,
                                "Update check failed: invalid UTF-8: byte 0xe9 at position 20: "
                                "invalid continuation byte"}));
}

TEST_F(UpdateCheck, redirects_areFollowedForListingAndNotes) {
    // The server's own generated directory listing, reached through a redirect.
    server().write_file("auto/1.0.5/patch_notes.txt", "five");
    server().write_file("auto/1.0.9/patch_notes.txt", "nine");
    server().write_file("auto/readme.txt", "not a version");
    const CheckRun run = this->run(server().settings("redirect/auto/"));

    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[2], "[Update] Found versions: ['1.0.5', '1.0.9']");
    ASSERT_EQ(run.offers.size(), 1u);
    EXPECT_EQ(run.offers[0].version, "1.0.9");
    EXPECT_EQ(run.offers[0].notes, "nine");
    // Requests to /redirect/auto/ fall outside this filter, so these are the ones made where the
    // redirect led. The listing request must still name the program there.
    EXPECT_EQ(requests_under("auto/"),
              (Lines{"/auto/\tPlotwellApp/1.0.7", "/auto/1.0.9/patch_notes.txt\t-"}));
}

// A failed listing request leaves two lines, the address and the reason, and no offer. The reason
// is compared by its start, so further detail may follow it.
TEST_F(UpdateCheck, failingListingRequests_endTheCheckWithTheClientsDescription) {
    server().write_file("plain/index.html", listing_of({"1.0.9"}));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"status/404/", "Update check failed: HTTP Error 404: Not Found"},
        {"status/500/", "Update check failed: HTTP Error 500: Internal Server Error"},
        {"missing/", "Update check failed: HTTP Error 404: File not found"},
        // Never downgraded to plain HTTP by a redirect.
        {"redirect-http/plain/", "Update check failed: Unsupported protocol"},
    };
    for (const auto& [folder, prefix] : cases) {
        const UpdateSettings settings = server().settings(folder);
        const CheckRun run = this->run(settings);
        ASSERT_EQ(run.lines.size(), 2u) << folder;
        EXPECT_EQ(run.lines[0], "[Update] Checking URL: " + settings.base_url);
        EXPECT_TRUE(run.lines[1].starts_with(prefix)) << run.lines[1];
        EXPECT_TRUE(run.offers.empty());
    }
    EXPECT_TRUE(requests_under("plain/").empty());
}

// The certificate is checked during the TLS handshake, before an HTTP request can be sent. The
// empty log for trust/ confirms that neither run got as far as asking for the listing.
TEST_F(UpdateCheck, untrustedCertificate_failsBeforeAnyRequest) {
    server().write_file("trust/index.html", listing_of({"1.0.9"}));
    for (const std::string& ca_file : {server().other_ca_file().string(), std::string()}) {
        UpdateSettings settings = server().settings("trust/");
        settings.ca_file = ca_file;
        const CheckRun run = this->run(settings);
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_TRUE(run.lines[1].starts_with(
            "Update check failed: SSL peer certificate or SSH remote key was not OK"))
            << run.lines[1];
    }
    EXPECT_TRUE(requests_under("trust/").empty());
}

// The limit is 10 x 1024 x 1024 = 10485760 bytes and is itself allowed; one byte more fails. The
// failure takes the place of the byte count as the second line, so index 1 is compared in all four
// cases.
TEST_F(UpdateCheck, bodyAboveTenMebibytes_fails) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"big/10485760/", "[Update] Manifest fetched (10485760 bytes). Parsing versions..."},
        {"big/10485761/", "Update check failed: response body larger than 10485760 bytes"},
        {"stream/10485761/", "Update check failed: response body larger than 10485760 bytes"},
        {"stream/50000000/", "Update check failed: response body larger than 10485760 bytes"},
    };
    for (const auto& [folder, line] : cases) {
        const CheckRun run = this->run(server().settings(folder));
        ASSERT_GE(run.lines.size(), 2u) << folder;
        EXPECT_EQ(run.lines[1], line) << folder;
    }
}

// A server that accepts the connection and then stays silent, once during
// the TLS handshake and once after the request. Both checks run at the same
// time so the suite waits for one time-out only.
TEST_F(UpdateCheck, silentServer_failsAfterTimeout) {
    const std::vector<UpdateSettings> settings = {
        [] {
            // Keeps the CA file and version of the usual settings and changes just the address, to
            // the stalling port.
            UpdateSettings s = server().settings("");
            s.base_url = server().stall_url("handshake/");
            return s;
        }(),
        server().settings("silent/request/"),
    };
    // Sized before the threads start, so a worker writes to its own element and nothing is moved
    // under it.
    std::vector<CheckRun> runs(settings.size());
    std::vector<double> seconds(settings.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the thread runs.
        workers.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            runs[i] = run(settings[i]);
            seconds[i] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }
    // Joining makes the results complete before they are read; a thread still joinable when
    // destroyed would end the program.
    for (auto& worker : workers)
        worker.join();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::printf("%s gave up after %.2f s\n", settings[i].base_url.c_str(), seconds[i]);
        ASSERT_EQ(runs[i].lines.size(), 2u);
        EXPECT_TRUE(runs[i].lines[1].starts_with("Update check failed: Timeout was reached"))
            << runs[i].lines[1];
    }
}

} // namespace
} // namespace plotwell
