// The cloud-media cache: its names, its trims and the command as the page
// calls it, against a loopback server on a temporary user's folders.
#include "local_media/media_cache.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/test_home.hpp"
#include "platform/files.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/cut_replies.hpp"
#include "support/http2_server.hpp"
#include "support/media_server.hpp"
#include "support/mount_points.hpp"
#include "support/named_staging.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using local_media::cloud_media_cache_name;

// A file of `size` bytes (sparse: big sizes cost no disk) last written `age` ago.
void cache_file(const fs::path& path, std::uintmax_t size, std::chrono::seconds age) {
  write_file(path, "");
  fs::resize_file(path, size);
  // Set last, because creating and resizing the file both change its modification time.
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(CloudMediaCacheName, HashesTheExactKeyAndKeepsAShortExtension) {
  const std::string digest_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a3";
  EXPECT_EQ(cloud_media_cache_name("abc"), digest_of_abc + ".bin");
  // The extension is lowercased and kept only if it is short and made of ASCII letters or digits:
  // "jpeg" stays, while "backup", "p-g" and "\xC3\xA4" become "bin". A dot in a folder part, as in
  // "photos.old/cover", does not start an extension.
  const std::vector<std::pair<std::string, std::string>> extensions = {
      {"users/1/clip.MP4", "mp4"},  {"photo.jpeg", "jpeg"},     {"archive.tar.gz", "gz"},
      {"file.backup", "bin"},       {"photos.old/cover", "bin"}, {"frame.", "bin"},
      {"a/b.p-g", "bin"},           {"x.webp", "webp"},         {"x.\xC3\xA4", "bin"},
  };
  for (const auto& [key, extension] : extensions) {
    const std::string name = cloud_media_cache_name(key);
    // Forty digest characters and the dot make 41, so the name for "users/1/clip.MP4" has 44.
    EXPECT_EQ(name.size(), 41 + extension.size()) << key;
    EXPECT_TRUE(name.ends_with("." + extension)) << key << " -> " << name;
  }
  // Only the extension is lowercased. The digest is taken from the key as given, so keys that
  // differ in case get separate entries.
  EXPECT_NE(cloud_media_cache_name("Photo.png"), cloud_media_cache_name("photo.png"));
}

TEST(CloudMediaCacheTrim, TheTargetIsNineTenthsOfTheLimitInWholeTenths) {
  // The limit is divided first and the remainder dropped: 1073741824 / 10 is 107374182, times 9 is
  // 966367638.
  EXPECT_EQ(local_media::media_cache_trim_target(1073741824), 966367638u);
  // Shows the order of the steps: 1009 / 10 is 100, times 9 is 900, where multiplying first would
  // give 908.
  EXPECT_EQ(local_media::media_cache_trim_target(1009), 900u);
}

// The name of the cache entry of `key`.
std::string entry(const std::string& key) { return cloud_media_cache_name(key); }

TEST(CloudMediaCacheTrim, OldestEntriesGoFirstDownToTheTargetAndOnlyEntriesCount) {
  TempDir temp;
  const fs::path folder = temp.path() / "cloud-media";
  fs::create_directories(folder);
  cache_file(folder / entry("a.png"), 300, std::chrono::seconds(500));
  cache_file(folder / entry("b.png"), 300, std::chrono::seconds(400));
  cache_file(folder / entry("c.png"), 300, std::chrono::seconds(300));
  cache_file(folder / entry("d.png"), 300, std::chrono::seconds(200));
  // An entry whose key ends in ".part" counts once it is an hour old.
  cache_file(folder / entry("fresh.part"), 5000, std::chrono::minutes(10));
  cache_file(folder / entry("stale.part"), 100, std::chrono::hours(2));
  // What is no cache entry: never counted, never deleted, however old.
  cache_file(folder / "notes.txt", 5000, std::chrono::hours(9));
  // This and the next two names each miss the form of an entry in one way: no digest, a further
  // suffix, and a capital letter in the digest.
  cache_file(folder / ".tmpOld456.part", 100, std::chrono::hours(9));
  cache_file(folder / (entry("e.png") + ".bak"), 100, std::chrono::hours(9));
  cache_file(folder / ("A" + entry("f.png").substr(1)), 100, std::chrono::hours(9));
  fs::create_directory(folder / "sub");
  // The scan does not go into subfolders, so even a properly named entry in one is left alone.
  cache_file(folder / "sub" / entry("g.png"), 5000, std::chrono::hours(5));
  cache_file(temp.path() / "outside.png", 5000, std::chrono::hours(9));
  // The link has a valid entry name, but it is neither counted with the 5000 bytes it leads to nor
  // removed.
  fs::create_symlink(temp.path() / "outside.png", folder / entry("link.png"));

  std::uint64_t listed = 0;
  for (const auto& file : local_media::scan_media_cache(folder)) listed += file.size_bytes;
  // Four files of 300 bytes and stale.part with 100. The fresh part file and everything that is no
  // entry add nothing.
  EXPECT_EQ(listed, 1300u);

  // Nothing goes while the folder is within the limit.
  const auto before = snapshot_below(temp.path());
  // A total equal to the limit is still within it; trimming starts only above.
  EXPECT_EQ(local_media::trim_media_cache(folder, 1300, std::nullopt), 1300u);
  EXPECT_EQ(snapshot_below(temp.path()), before);

  // The target for 1000 is 900. Removing stale.part, two hours old, leaves 1200, and removing
  // a.png leaves exactly 900, so b.png stays.
  EXPECT_EQ(local_media::trim_media_cache(folder, 1000, std::nullopt), 900u);
  auto left = before;
  for (const char* key : {"stale.part", "a.png"}) left.erase("cloud-media/" + entry(key));
  EXPECT_EQ(snapshot_below(temp.path()), left);
}

// A link planted as the cloud-media folder never makes a prune delete a
// 300 MB file of the folder it leads to.
TEST(CloudMediaCacheTrim, NeverFollowsALinkInTheFoldersPlace) {
  TempDir temp;
  const fs::path elsewhere = temp.path() / "elsewhere";
  cache_file(elsewhere / entry("a.png"), 300, std::chrono::hours(5));
  cache_file(elsewhere / "film.mkv", 300, std::chrono::hours(5));
  fs::create_directory_symlink(elsewhere, temp.path() / "cloud-media");
  const auto before = snapshot_below(temp.path());
  EXPECT_TRUE(local_media::scan_media_cache(temp.path() / "cloud-media").empty());
  // The smallest limit would remove a.png if the link were followed. A result of 0 means that
  // nothing was even counted.
  EXPECT_EQ(local_media::trim_media_cache(temp.path() / "cloud-media", 1, std::nullopt), 0u);
  // The path taken after a download must refuse the link as well, so it is tried with more bytes
  // added than the limit allows.
  local_media::trim_media_cache_locked(temp.path() / "cloud-media", 10, 1, temp.path() / "cloud-media" / entry("b.png"));
  EXPECT_EQ(snapshot_below(temp.path()), before);
}

TEST(CloudMediaCacheTrim, TheProtectedFileStaysEvenWhenAloneOverTheLimit) {
  TempDir temp;
  const fs::path folder = temp.path();
  cache_file(folder / entry("old.png"), 10, std::chrono::seconds(900));
  // Older than old.png, so by age alone it would go first.
  cache_file(folder / entry("new.png"), 2000, std::chrono::seconds(1000));
  // old.png is removed and the protected file stays, which leaves 2000 bytes over a limit of 1000.
  // Protection wins over the limit.
  EXPECT_EQ(local_media::trim_media_cache(folder, 1000, folder / entry("new.png")), 2000u);
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{entry("new.png")});
  // A missing folder counts as an empty one.
  EXPECT_EQ(local_media::trim_media_cache(temp.path() / "missing", 1, std::nullopt), 0u);
}

TEST(CloudMediaCacheTrim, TheRunningTotalIsMeasuredOncePerFolderThenGrows) {
  TempDir temp;
  const fs::path first = temp.path() / "first";
  const fs::path second = temp.path() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  cache_file(first / entry("a.png"), 100, std::chrono::seconds(10));
  // The first call for a folder scans it, and a.png is already on disk by then. The 100 bytes
  // passed in are therefore not added again, and the total is 100, not 200.
  local_media::trim_media_cache_locked(first, 100, 10000, first / entry("a.png"));
  EXPECT_EQ(local_media::media_cache_total().total_bytes, 100u);

  // Files that arrive by other roads are not seen until the next measurement.
  cache_file(first / entry("b.png"), 400, std::chrono::seconds(5));
  // The same folder again, so the stored total only grows by the 50 bytes passed in. It says 150
  // although 500 bytes lie in the folder.
  local_media::trim_media_cache_locked(first, 50, 10000, first / entry("b.png"));
  EXPECT_EQ(local_media::media_cache_total().total_bytes, 150u);

  cache_file(second / entry("c.png"), 700, std::chrono::seconds(5));
  // There is one stored total for the process, tied to one folder. Another folder replaces it with
  // a fresh measurement.
  local_media::trim_media_cache_locked(second, 700, 10000, second / entry("c.png"));
  const auto measured = local_media::media_cache_total();
  EXPECT_EQ(measured.folder, second);
  EXPECT_EQ(measured.total_bytes, 700u);

  // Back in the first folder: measured afresh (what was added is already in
  // it), and over the limit, trimmed.
  local_media::trim_media_cache_locked(first, 9950, 450, first / entry("b.png"));
  EXPECT_EQ(local_media::media_cache_total().total_bytes, 400u);
  EXPECT_EQ(entries_of(first), std::vector<std::string>{entry("b.png")});
  EXPECT_EQ(entries_of(second), std::vector<std::string>{entry("c.png")});
}

// Sends the command through the dispatcher as the page does, with a temporary home for the cache
// and settings and a loopback server that counts its requests.
class CloudMediaCache : public DispatchFixture {
 protected:
  // Just enough free space for a download: the refusal test sets one byte less and gets
  // DISK_SPACE_LOW. Set here so that the real disk has no say.
  CloudMediaCache() { home_.env.set("ZUVI_TEST_FREE_BYTES", "1073741824"); }

  [[nodiscard]] fs::path cache() const { return home_.cache / "studio.zuvi.desktop" / "cloud-media"; }

  // Gives back the raw outcome for tests that expect a refusal. The channel named in the arguments
  // is where the progress messages go.
  zuvi::CommandOutcome fetch(const std::string& key, const std::string& url) {
    return call("cache_cloud_media", json{{"key", key}, {"url", url}, {"onProgress", "__CHANNEL__:9"}}.dump());
  }
  std::string fetched(const std::string& key, const std::string& url) {
    auto outcome = fetch(key, url);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful outcome. The test goes on with an empty path in that case.
    EXPECT_TRUE(outcome) << key << ": " << outcome.error();
    return outcome ? json::parse(outcome->data).get<std::string>() : std::string();
  }
  void update_storage(const fs::path& cache_dir, double limit_gb) {
    // The update carries the full set of storage settings, though these tests vary only the cache
    // folder and the limit.
    const json update = {{"update",
                          {{"defaultWorkflowDir", (home_.home / "flows").string()},
                           {"outputMode", "workflowSidecar"},
                           {"cacheDir", cache_dir.string()},
                           {"tempDir", (home_.home / "tmp").string()},
                           {"cacheLimitGb", limit_gb}}}};
    auto outcome = call("update_app_storage_settings", update.dump());
    ASSERT_TRUE(outcome) << outcome.error();
  }
  // The prune runs on its own thread; its stored total says when it is done.
  void wait_for_prune_of(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the stored folder to change, so it suits a folder that was not the last one
    // measured; otherwise it ends at once. The deadline keeps a prune that never runs from hanging
    // the test.
    while (local_media::media_cache_total().folder != folder && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(local_media::media_cache_total().folder, folder);
  }

  TestHome home_;
  MediaServer server_;
};

TEST_F(CloudMediaCache, AMissIsDownloadedAllowedAndThenAnsweredFromTheCache) {
  server_.route("/a.png", MediaResponse::body("pixels", "image/png"));
  const std::string path = fetched("users/1/a.png", server_.url("/a.png"));
  const fs::path target = cache() / cloud_media_cache_name("users/1/a.png");
  EXPECT_EQ(path, target.string());
  EXPECT_EQ(read_file(target), "pixels");
  EXPECT_EQ(allowed_assets(), std::vector<std::string>{target.string()});
  const auto reports = channels_.messages().size();
  // At least two, not an exact number, since how a body is split into reads may vary. Only the
  // last report is fixed.
  EXPECT_GE(reports, 2u);
  EXPECT_EQ(channels_.messages().back().second, R"({"receivedBytes":6,"totalBytes":6})");

  // A hit: no request, no progress, a fresh last use, even on a low disk and
  // with a URL that could never be fetched.
  fs::last_write_time(target, fs::file_time_type::clock::now() - std::chrono::hours(3));
  home_.env.set("ZUVI_TEST_FREE_BYTES", "0");
  // Spaces around the key are trimmed before it is hashed, so this names the entry stored above.
  EXPECT_EQ(fetched("  users/1/a.png ", "not a url"), path);
  EXPECT_EQ(server_.total_hits(), 1);
  EXPECT_EQ(channels_.messages().size(), reports);
  EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(target), std::chrono::minutes(1));
  // A hit allows the path again, which makes two records for the same file.
  EXPECT_EQ(allowed_assets().size(), 2u);
}

TEST_F(CloudMediaCache, KeysAreExactAfterTrimmingAndOnlyMediaIsAllowed) {
  // All three keys get the same body and the same neutral type, so only the keys can account for
  // the differences below.
  server_.route("/m", MediaResponse::body("media", "application/octet-stream"));
  const std::string upper = fetched("Shot.png", server_.url("/m"));
  const std::string lower = fetched("shot.png", server_.url("/m"));
  EXPECT_NE(upper, lower);
  // Cached like the others and its path is returned, but a .json file is not opened to the page.
  const std::string document = fetched("meta/result.json", server_.url("/m"));
  EXPECT_TRUE(document.ends_with(".json"));
  EXPECT_EQ(allowed_assets(), (std::vector<std::string>{upper, lower}));
  EXPECT_EQ(server_.total_hits(), 3);
  EXPECT_EQ(entries_of(cache()).size(), 3u);
}

TEST_F(CloudMediaCache, RefusalsComeInTheirOrderAndLeaveNothing) {
  server_.route("/m", MediaResponse::body("media", "image/png"));
  // Both arguments are bad, and the message shows that the key is checked before the URL.
  EXPECT_EQ(fetch(" \t", "::not a url").error(), "Missing media key.");

  // An empty file is no hit; it is fetched again.
  const fs::path empty_target = cache() / cloud_media_cache_name("empty.png");
  write_file(empty_target, "");
  fetched("empty.png", server_.url("/m"));
  EXPECT_EQ(read_file(empty_target), "media");

  // A folder under the entry's name cannot be replaced by a file.
  const fs::path folder_target = cache() / cloud_media_cache_name("folder.png");
  // The folder is not empty, so replacing it would lose content; the check below makes sure
  // "inside" survives.
  fs::create_directories(folder_target / "inside");
  const auto over_folder = fetch("folder.png", server_.url("/m"));
  ASSERT_FALSE(over_folder);
  EXPECT_TRUE(over_folder.error().starts_with("Failed to cache media: ")) << over_folder.error();
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));

  server_.route("/gone", MediaResponse::status_only(404));
  EXPECT_EQ(fetch("gone.png", server_.url("/gone")).error(),
            "Failed to download media: HTTP status client error (404 Not Found)");

  // Taken before the low-disk call: an unchanged count shows that the space is checked before the
  // server is asked.
  const int hits = server_.total_hits();
  // One byte below the amount that the constructor sets and that the earlier downloads passed
  // with.
  home_.env.set("ZUVI_TEST_FREE_BYTES", "1073741823");
  EXPECT_EQ(fetch("new.png", server_.url("/m")).error(), "DISK_SPACE_LOW: " + system_mount_point(home_.cache));
  EXPECT_EQ(server_.total_hits(), hits);

  // Only the refilled file and the untouched folder may remain, with nothing from the failed keys.
  // The names are sorted because digests do not follow the order of the keys.
  std::vector<std::string> names;
  for (const char* key : {"empty.png", "folder.png"}) names.push_back(cloud_media_cache_name(key));
  std::ranges::sort(names);
  EXPECT_EQ(entries_of(cache()), names);
}

// A reply cut short fills no entry: an empty entry, which is no hit, stays
// as it was, and no part file is left for the trim to find an hour later.
TEST_F(CloudMediaCache, AReplyCutShortFillsNoEntry) {
  const NamedStaging named;
  const fs::path empty_target = cache() / cloud_media_cache_name("cut.png");
  write_file(empty_target, "");
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    server_.route("/cut.png", cut.response);
    // The wording depends on where the reply broke off: before the head was complete the request
    // failed, after it the reading did.
    const std::string expected =
        (cut.fails_in_head ? "Failed to download media: " : "Failed to read media download: ") + cut.detail;
    // One key has an empty entry waiting and the other has none, so both replacing and creating
    // are covered for each kind of cut.
    for (const std::string key : {"cut.png", "other.png"}) {
      EXPECT_EQ(error_of("cache_cloud_media",
                         json{{"key", key}, {"url", server_.url("/cut.png")}, {"onProgress", "__CHANNEL__:9"}}.dump()),
                expected);
    }
    EXPECT_EQ(entries_of(cache()), std::vector<std::string>{cloud_media_cache_name("cut.png")});
    EXPECT_EQ(fs::file_size(empty_target), 0u);
  }
}

// A server that offers HTTP/2 is asked in HTTP/1.1: a reply reset part way
// fills no entry and leaves no part file, and a large one is cached byte
// for byte.
TEST_F(CloudMediaCache, AServerThatOffersHttp2IsAskedInHttp11AndAResetReplyFillsNoEntry) {
  const NamedStaging named;
  const LoopbackCertificate certificate;
  // Has to be set before the first fetch, since the loopback server presents its own certificate.
  home_.env.set("ZUVI_TEST_CA_FILE", certificate.cert.string());
  Http2Server server(certificate);
  ASSERT_TRUE(server.running());
  for (const std::string path : {"/reset-cancel", "/reset-no-error"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_of("cache_cloud_media",
                       json{{"key", "reset.mp4"}, {"url", server.url(path)}, {"onProgress", "__CHANNEL__:9"}}.dump()),
              "Failed to read media download: transfer closed with outstanding read data remaining");
    // The version in front of the path is what the server saw. Taking one request per fetch also
    // keeps the later checks in step.
    EXPECT_EQ(server.next_request(), "1.1 " + path);
    // A failed first download may or may not have created the folder. Either is fine as long as
    // nothing lies in it.
    if (fs::exists(cache())) {
      EXPECT_EQ(entries_of(cache()), std::vector<std::string>{});
    }
  }
  const std::string large = fetched("large.mp4", server.url("/large"));
  EXPECT_EQ(server.next_request(), "1.1 /large");
  EXPECT_EQ(large, (cache() / cloud_media_cache_name("large.mp4")).string());
  // Compared inside EXPECT_TRUE so that a mismatch prints the size instead of two large bodies.
  EXPECT_TRUE(read_file(large) == Http2Server::large_body()) << fs::file_size(large) << " bytes";
  EXPECT_EQ(entries_of(cache()), std::vector<std::string>{cloud_media_cache_name("large.mp4")});
}

TEST_F(CloudMediaCache, ADownloadOverTheLimitTrimsTheOldestButKeepsItself) {
  // The smallest limit, 0.1 GiB, filled to the byte with sparse files; the
  // settings update measures them.
  const std::uint64_t limit = 107374182;
  // Two halves of 53687091 bytes give 107374182, exactly the limit, so the prune started by the
  // settings update removes neither.
  cache_file(cache() / entry("oldest"), limit / 2, std::chrono::hours(3));
  cache_file(cache() / entry("older"), limit / 2, std::chrono::hours(2));
  update_storage(home_.cache / "studio.zuvi.desktop", 0.1);
  // The download must not start before the prune has stored its total, since the total is then
  // only increased by the new file.
  wait_for_prune_of(cache());
  EXPECT_EQ(local_media::media_cache_total().total_bytes, limit);
  server_.route("/m", MediaResponse::body("fresh bytes", "image/png"));
  const std::string kept = fetched("fresh.png", server_.url("/m"));
  std::vector<std::string> left = {entry("fresh.png"), entry("older")};
  std::ranges::sort(left);
  // The 11 new bytes bring the total over the limit. The target is 96636762, so removing one half
  // is enough, and "older" stays beside the new file.
  EXPECT_EQ(entries_of(cache()), left);
  EXPECT_EQ(local_media::media_cache_total().total_bytes, limit / 2 + 11);
  EXPECT_EQ(read_file(kept), "fresh bytes");
}

TEST_F(CloudMediaCache, ASettingsUpdateTrimsTheNewCacheFolderWithoutADownload) {
  const fs::path old_cache = cache();
  cache_file(old_cache / entry("old"), 200'000'000, std::chrono::hours(1));
  const fs::path moved = home_.outside / "cache";
  // The two entries add up to 160'000'000 bytes, over the limit of 107374182. Removing the older
  // one leaves 80'000'000, below the target of 96636762.
  cache_file(moved / "cloud-media" / entry("a"), 80'000'000, std::chrono::hours(2));
  cache_file(moved / "cloud-media" / entry("b"), 80'000'000, std::chrono::hours(1));
  // The oldest and largest file, but not named like an entry, so it neither counts towards the
  // limit nor is removed.
  cache_file(moved / "cloud-media" / "film.mkv", 300'000'000, std::chrono::hours(3));

  update_storage(moved, 0.1);
  wait_for_prune_of(moved / "cloud-media");
  EXPECT_EQ(entries_of(moved / "cloud-media"), (std::vector<std::string>{entry("b"), "film.mkv"}));
  EXPECT_EQ(local_media::media_cache_total().total_bytes, 80'000'000u);
  // The former folder holds more than the new limit, yet an update prunes only the folder now in
  // the settings.
  EXPECT_TRUE(fs::exists(old_cache / entry("old")));
  EXPECT_EQ(server_.total_hits(), 0);
}

// With the cloud-media folder a link to another folder, lowering the limit
// deletes nothing there, a 300 MB file included.
TEST_F(CloudMediaCache, ALinkInTheFoldersPlaceIsNeitherPrunedNorFilled) {
  const fs::path elsewhere = home_.outside / "videos";
  cache_file(elsewhere / "film.mkv", 300'000'000, std::chrono::hours(3));
  cache_file(elsewhere / entry("a"), 300'000'000, std::chrono::hours(3));
  // Only the parent is created, because the link has to take the place of the cache folder itself.
  fs::create_directories(cache().parent_path());
  fs::create_directory_symlink(elsewhere, cache());
  // Sizes, not contents: the sparse files would be read whole.
  const auto sizes = [&] {
    std::map<std::string, std::uintmax_t> out;
    for (const auto& file : fs::recursive_directory_iterator(home_.outside)) {
      out[file.path().string()] = file.is_regular_file() ? file.file_size() : 0;
    }
    return out;
  };
  const auto before = sizes();

  update_storage(home_.cache / "studio.zuvi.desktop", 0.1);
  wait_for_prune_of(cache());
  // The prune did run, since the wait above ended, but it counted nothing behind the link.
  EXPECT_EQ(local_media::media_cache_total().total_bytes, 0u);

  server_.route("/m", MediaResponse::body("media", "image/png"));
  // Key "a" has a filled entry behind the link and "b.png" has none. Both must fail alike, so the
  // entry is not served as a hit either.
  for (const char* key : {"a", "b.png"}) {
    auto outcome = fetch(key, server_.url("/m"));
    EXPECT_EQ(outcome ? "<cached at " + outcome->data + ">" : outcome.error(),
              "Failed to cache media: Too many levels of symbolic links (os error 40)");
  }
  // The folder is refused before the server is asked, so no download is wasted.
  EXPECT_EQ(server_.total_hits(), 0);
  EXPECT_TRUE(allowed_assets().empty());
  EXPECT_EQ(sizes(), before);
  EXPECT_TRUE(fs::is_symlink(cache()));
}

// A link under an entry's name is no hit: it is downloaded over, and what it
// leads to is neither touched, nor allowed into the asset scope.
TEST_F(CloudMediaCache, ALinkUnderAnEntrysNameIsReplacedNotServed) {
  server_.route("/m", MediaResponse::body("media", "image/png"));
  write_file(home_.outside / "secret.png", "secret");
  fs::last_write_time(home_.outside / "secret.png", fs::file_time_type::clock::now() - std::chrono::hours(5));
  fs::create_directories(home_.outside / "folder");
  // The three links differ in what stands behind them: a filled file that could pass for a hit,
  // nothing at all, and a folder.
  const std::vector<std::pair<std::string, fs::path>> planted = {
      {"file.png", home_.outside / "secret.png"},
      {"dangling.png", home_.outside / "nothing.png"},
      {"folder.png", home_.outside / "folder"},
  };
  fs::create_directories(cache());
  for (const auto& [key, to] : planted) fs::create_symlink(to, cache() / entry(key));
  const auto before = snapshot_below(home_.outside);
  // Kept apart from the snapshot because a hit refreshes the last use, and through a link that
  // would change the file outside.
  const auto written = fs::last_write_time(home_.outside / "secret.png");

  for (const auto& [key, to] : planted) {
    SCOPED_TRACE(key);
    const fs::path target = cache() / entry(key);
    EXPECT_EQ(fetched(key, server_.url("/m")), target.string());
    // The link itself has been replaced by a regular file. Writing through it would have left it
    // in place and changed its target.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(target), "media");
  }
  EXPECT_EQ(snapshot_below(home_.outside), before);
  EXPECT_EQ(fs::last_write_time(home_.outside / "secret.png"), written);
  // One request per key shows that none of the links was answered from the cache, not even the one
  // leading to a filled file.
  EXPECT_EQ(server_.total_hits(), 3);
}

}  // namespace
}  // namespace zuvi::test
