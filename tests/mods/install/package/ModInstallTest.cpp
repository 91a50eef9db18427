/*
 * Runs the install job end to end against a real game folder in a temporary tree, with packages
 * served from memory instead of the website. A test offers mods, starts the job, joins its threads
 * and then checks the progress record, the Patch folder, the leftover temporary folders and the
 * log. The download callback runs on the job's thread and copies the record there, so states in
 * the middle of a job can be checked after it has ended. The join has to come before those checks,
 * since the worker writes what they read. The last part checks, without a job, how exceptions
 * become the text a player reads.
 */
#include "mods/install/package/ModInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "mods/install/package/InstallJob.h"
#include "mods/install/package/InvalidPackageException.h"
#include "mods/site/SiteDownloadException.h"
#include "mods/site/SiteFeedException.h"
#include "runtime/Files.h"

namespace qw {
namespace {

using test::Entries;
using test::MakeBrowsed;
using test::MakeZip;
using test::TreeOf;
using Lines = std::vector<std::string>;

// The scripts stand before the file lists because namespace-scope objects in one source file are
// initialised from top to bottom, and the lists copy them.
const std::string MenusScript = "puts 'menus'\n";
const std::string MapsScript = "puts 'maps'\n";
const std::string SoundsScript = "puts 'sounds'\n";

// Two files, so that a test can leave one out of the package or block one of them on disk.
const Entries MenusFiles = {{"Menus/Menus.rb", MenusScript}, {"Menus/readme.txt", "menus\n"}};
const Entries MapsFiles = {{"Maps/Maps.rb", MapsScript}};
const Entries SoundsFiles = {{"Sounds/Sounds.rb", SoundsScript}};

// A job whose packages come from memory (a real ZIP each) and whose threads the test joins. Each
// download first records the job's record as the download sees it.
class InstallJob : public test::InstallJobFixture {
protected:
    // The callback may use job_ although it is still being constructed here: it runs only once a
    // job downloads something.
    InstallJob()
        : job_(
              [this](const BrowsedMod& mod) {
                  // Held for the whole callback, the on_download_ hook included.
                  std::lock_guard lock(gate_);
                  // Copies the record itself and not just the pointer, so the list keeps what each
                  // download saw.
                  seen_.push_back(*job_.Progress());
                  if (on_download_) {
                      on_download_(mod);
                  }
                  const auto at = packages_.find(mod.id);
                  if (at == packages_.end()) {
                      // A mod made with MakeBrowsed alone has no package here, which is how a test
                      // gets a failed download.
                      throw SiteDownloadException("The website answered 404.");
                  }
                  return at->second;
              },
              threads_.Start()) {}

    // A worker may still be using job_ and the other members, also when a failed ASSERT left the
    // test early, so it must end before they are destroyed.
    ~InstallJob() override { threads_.JoinAll(); }

    // The catalogue entry and the ZIP come from the same files, so the package passes its check
    // unless the test replaces it in packages_. The map is written without the lock, so offer mods
    // before starting a job.
    BrowsedMod Offer(const std::string& slug, const std::string& name, const std::string& folder,
                     const Entries& files, const std::string& tag = "") {
        BrowsedMod mod = MakeBrowsed(slug, name, "1.0", folder, files, tag);
        packages_[mod.id] = MakeZip(files);
        return mod;
    }

    // Starts a job and waits for its end.
    std::optional<std::string> Install(std::vector<BrowsedMod> mods,
                                       const std::vector<std::string>& running = {}) {
        // A returned text means that the job never started. A failure during the job still gives
        // nullopt here and shows up in the error of Progress().
        std::optional<std::string> refusal = job_.Start(std::move(mods), Game(), running);
        threads_.JoinAll();
        return refusal;
    }

    std::map<std::string, std::string> Patch() const { return TreeOf(PatchFs()); }

    std::mutex gate_;
    std::map<std::string, std::string> packages_;
    std::vector<InstallProgress> seen_;
    std::function<void(const BrowsedMod&)> on_download_;
    // Has to stay above job_: members are initialised in declaration order, and the initialiser of
    // job_ already calls threads_.Start().
    test::JoinedThreads threads_;
    ModInstall job_;
};

// --- Start --------------------------------------------------------------------------------------

// What a start function does in place of starting a thread.
enum class StartOutcome { Refused, Throws };

// Derives from the plain fixture and builds its own ModInstall, because the start function is
// handed over at construction and has to fail on demand.
class StartFails : public test::InstallJobFixture, public testing::WithParamInterface<StartOutcome> {};

TEST_P(StartFails, TheRecordBeforeComesBackAndNoJobRuns) {
    test::JoinedThreads threads;
    // Read by the start function at each call, so the same job object can first work, then fail,
    // then work again.
    bool fail = false;
    int downloads = 0;
    ModInstall job(
        [&](const BrowsedMod&) {
            // A plain int is enough: the worker raises it, and the test reads it only after a
            // join.
            ++downloads;
            return MakeZip(MapsFiles);
        },
        [&](std::function<void()> work) {
            if (!fail) {
                return threads.Start()(std::move(work));
            }
            if (GetParam() == StartOutcome::Throws) {
                throw std::runtime_error("no threads left");
            }
            // False tells the job that no thread was started; the work is dropped without being
            // run.
            return false;
        });
    const BrowsedMod maps = MakeBrowsed("maps", "Maps", "1.0", "Maps", MapsFiles);
    // First a job that ends, so the record to come back is not the shared first one.
    ASSERT_EQ(job.Start({maps}, Game(), {}), std::nullopt);
    threads.JoinAll();
    // Keeps the pointer, so that the check after the failed start can compare identity and not
    // just equal contents.
    const std::shared_ptr<const InstallProgress> ended = job.Progress();
    ASSERT_EQ(ended->round, 1);
    ASSERT_FALSE(ended->running);

    fail = true;
    if (GetParam() == StartOutcome::Throws) {
        EXPECT_THROW(job.Start({maps}, Game(), {}), std::runtime_error);
    } else {
        EXPECT_EQ(job.Start({maps}, Game(), {}), std::string(ModInstall::NotStartedText));
    }
    EXPECT_EQ(job.Progress(), ended);  // the very same record: a drain compares it and tells nothing
    // Still the one download of the first job: the failed start did not run its work.
    EXPECT_EQ(downloads, 1);

    // A later start that works takes the next round after the one that ended.
    fail = false;
    ASSERT_EQ(job.Start({maps}, Game(), {}), std::nullopt);
    threads.JoinAll();
    // Round 2 and not 3: the failed start in between used up no number.
    EXPECT_EQ(job.Progress()->round, 2);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartFails, testing::Values(StartOutcome::Refused, StartOutcome::Throws),
                         [](const testing::TestParamInfo<StartOutcome>& info) {
                             // Becomes the end of the test's name, so a failing run shows which
                             // kind of failed start it was.
                             return std::string(info.param == StartOutcome::Refused ? "AnswersFalse"
                                                                                    : "Throws");
                         });

// Each refusal must leave the same record object in place, which the pointer comparisons check.
// The mod tagged "Data" is the one to be installed by hand, while the tag "data" differs in case
// and installs normally.
TEST_F(InstallJob, StartRefusesWithoutTouchingTheRecord) {
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    const BrowsedMod data = Offer("data", "Big Data", "Big Data", {{"Big Data/a.rb", "a"}}, "Data");
    const BrowsedMod lower = Offer("lower", "Lower Data", "Lower Data", {{"Lower Data/a.rb", "a"}}, "data");
    const std::shared_ptr<const InstallProgress> before = job_.Progress();
    EXPECT_EQ(before, InstallProgress::None());

    EXPECT_EQ(job_.Start({}, Game(), {}), std::string(ModInstall::NoModText));
    // The by-hand mod refuses the whole job, also behind others.
    EXPECT_EQ(job_.Start({maps, data}, Game(), {}),
              "Big Data is installed by hand from its page on the website.");
    EXPECT_EQ(job_.Progress(), before);
    // Had a refused call started work after all, that work would be finished here, so the empty
    // Patch folder below really shows that nothing was written.
    threads_.JoinAll();
    EXPECT_TRUE(Patch().empty());

    // The tag counts only as spelled exactly.
    EXPECT_EQ(Install({lower}), std::nullopt);
    EXPECT_EQ(Patch().count("Lower Data/a.rb"), 1u);
}

// Keeps the first job inside its download by means of a mutex the test already holds, so the
// second start surely meets a running job and the outcome does not depend on timing.
TEST_F(InstallJob, ASecondStartIsRefusedWhileOneRuns) {
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    const BrowsedMod sounds = Offer("sounds", "Sounds", "Sounds", SoundsFiles);
    std::mutex hold;
    std::unique_lock held(hold);
    on_download_ = [&](const BrowsedMod&) { std::lock_guard wait(hold); };

    ASSERT_EQ(job_.Start({maps}, Game(), {}), std::nullopt);
    const std::shared_ptr<const InstallProgress> running = job_.Progress();
    // The worker may not have got anywhere yet, so this also requires that the running record is
    // in place by the time Start returns.
    EXPECT_TRUE(running->running);
    EXPECT_EQ(job_.Start({sounds}, Game(), {}), std::string(ModInstall::RunningText));
    // An empty list would otherwise get NoModText; the answer shows that the check for a running
    // job comes first.
    EXPECT_EQ(job_.Start({}, Game(), {}), std::string(ModInstall::RunningText));
    EXPECT_EQ(job_.Progress()->round, 1);
    // Must come before the join: the worker waits for this mutex, and joining while holding it
    // would never return.
    held.unlock();
    threads_.JoinAll();

    // Only Maps is there: the refused second start was not queued for later.
    EXPECT_EQ(Patch(),
              (std::map<std::string, std::string>{{"Maps", "<folder>"}, {"Maps/Maps.rb", MapsScript}}));
    EXPECT_EQ(*job_.Progress()->installed, Lines{"Maps"});
}

// --- the job ------------------------------------------------------------------------------------

TEST_F(InstallJob, AJobOfThreeModsDownloadsAllThenInstallsThem) {
    const BrowsedMod menus = Offer("menus", "Fine Menus", "Menus", MenusFiles);
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    const BrowsedMod sounds = Offer("sounds", "Sounds", "Sounds", SoundsFiles);
    // While a later package downloads, the earlier ones already wait in the job's own folder, on disk.
    std::vector<std::vector<std::string>> spilled;
    on_download_ = [&](const BrowsedMod&) {
        std::vector<std::string> files;
        for (const std::string& folder : RoundFoldersLeft()) {
            for (const auto& entry : std::filesystem::directory_iterator(tree_.Fs("tmp/" + folder))) {
                files.push_back(folder + "/" + test::Utf8Text(entry.path().filename()) + "=" +
                                std::to_string(entry.file_size()));
            }
        }
        spilled.push_back(std::move(files));
    };

    ASSERT_EQ(Install({menus, maps, sounds}), std::nullopt);

    ASSERT_EQ(seen_.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen_[i].round, 1);
        EXPECT_TRUE(seen_[i].running);
        // Counts finished downloads, so it is 0 while the first mod downloads and 2 while the
        // third does.
        EXPECT_EQ(seen_[i].done, i);
        EXPECT_EQ(seen_[i].total, 3);
        EXPECT_EQ(seen_[i].error, std::nullopt);
    }
    EXPECT_EQ(seen_[0].mod, "Fine Menus");
    EXPECT_EQ(seen_[1].mod, "Maps");
    EXPECT_EQ(seen_[2].mod, "Sounds");
    ASSERT_EQ(spilled.size(), 3u);
    EXPECT_EQ(spilled[0].size(), 0u);
    ASSERT_EQ(spilled[2].size(), 2u);
    // The folder's full name is not known beforehand, so it is cut from the first entry, up to the
    // '/'. The comparison below then also shows that both files lie in one folder.
    const std::string folder = spilled[2][0].substr(0, spilled[2][0].find('/'));
    // The files are named by the mod's place in the job, counted from 0, and have the size of the
    // ZIP as downloaded, not of its unpacked contents.
    EXPECT_EQ(spilled[2], (Lines{folder + "/0=" + std::to_string(packages_[menus.id].size()),
                                 folder + "/1=" + std::to_string(packages_[maps.id].size())}));

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    EXPECT_EQ(ended->round, 1);
    EXPECT_FALSE(ended->running);
    EXPECT_EQ(ended->done, 3);
    EXPECT_EQ(ended->total, 3);
    EXPECT_EQ(ended->mod, std::nullopt);
    // These are the folder names under Patch, in the order of the job: "Menus", not the display
    // name "Fine Menus" that the progress and the last log line use.
    EXPECT_EQ(*ended->installed, (Lines{"Menus", "Maps", "Sounds"}));
    EXPECT_EQ(ended->error, std::nullopt);
    EXPECT_EQ(Patch(), (std::map<std::string, std::string>{{"Menus", "<folder>"},
                                                           {"Menus/Menus.rb", MenusScript},
                                                           {"Menus/readme.txt", "menus\n"},
                                                           {"Maps", "<folder>"},
                                                           {"Maps/Maps.rb", MapsScript},
                                                           {"Sounds", "<folder>"},
                                                           {"Sounds/Sounds.rb", SoundsScript}}));
    EXPECT_TRUE(RoundFoldersLeft().empty());

    const Lines logged = Logged();
    // Compares whole lines, so a log line with anything added or changed does not count.
    const auto has = [&](const std::string& line) {
        return std::find(logged.begin(), logged.end(), line) != logged.end();
    };
    EXPECT_TRUE(
        has("installing site:menus 1.0 as Patch/Menus, site:maps 1.0 as Patch/Maps, site:sounds 1.0 as "
            "Patch/Sounds"));
    EXPECT_TRUE(has("downloaded site:maps 1.0: " + std::to_string(packages_[maps.id].size()) + " bytes"));
    // Two files of Menus and one each of Maps and Sounds make 4; folders are not counted.
    EXPECT_TRUE(has("installed Fine Menus 1.0, Maps 1.0, Sounds 1.0: 4 files"));
}

TEST_F(InstallJob, AFailedSecondDownloadIsChargedToItAndWritesNothing) {
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    // Not made with Offer, so no package is stored under its id and the download callback throws.
    BrowsedMod gone = MakeBrowsed("gone", "Gone Mod", "1.0", "Gone", SoundsFiles);
    const BrowsedMod menus = Offer("menus", "Fine Menus", "Menus", MenusFiles);

    ASSERT_EQ(Install({maps, gone, menus}), std::nullopt);

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    EXPECT_FALSE(ended->running);
    // Only Maps had arrived; the failed download is not counted.
    EXPECT_EQ(ended->done, 1);
    EXPECT_EQ(ended->total, 3);
    EXPECT_EQ(ended->mod, "Gone Mod");
    EXPECT_TRUE(ended->installed->empty());
    EXPECT_EQ(ended->error, "The website answered 404.");
    EXPECT_EQ(seen_.size(), 2u);  // the third is never downloaded
    // Maps had been downloaded in full, yet it is not installed either: writing starts only when
    // every package of the job is there.
    EXPECT_TRUE(Patch().empty());
    EXPECT_TRUE(RoundFoldersLeft().empty());
    const Lines logged = Logged();
    // The log line holds the failure's own text and then what the player is shown. Both are alike
    // here because the text of a download failure is passed on unchanged.
    EXPECT_NE(
        std::find(logged.begin(), logged.end(),
                  "the install of Gone Mod failed: The website answered 404.; the player reads: The website "
                  "answered 404."),
        logged.end());
}

// The fault lies in the first package and the second one is in order, so a job that simply blamed
// the mod it downloaded last would name Maps and fail here.
TEST_F(InstallJob, APackageThatFailsItsCheckIsChargedToItsOwnMod) {
    BrowsedMod menus = Offer("menus", "Fine Menus", "Menus", MenusFiles);
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    // The first package lacks a file its catalogue entry lists.
    packages_[menus.id] = MakeZip({{"Menus/Menus.rb", MenusScript}});

    ASSERT_EQ(Install({menus, maps}), std::nullopt);

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    EXPECT_EQ(ended->mod, "Fine Menus");
    EXPECT_EQ(ended->error, "Fine Menus lacks Menus/readme.txt.");
    // Both downloads succeeded; the missing file is found only after them, so the count stays at 2
    // in spite of the error.
    EXPECT_EQ(ended->done, 2);
    EXPECT_TRUE(Patch().empty());
    EXPECT_TRUE(RoundFoldersLeft().empty());
}

TEST_F(InstallJob, ADiskFailureWhileWritingNamesTheLastModAndPutsEverythingBack) {
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    const BrowsedMod menus = Offer("menus", "Fine Menus", "Menus", MenusFiles);
    // Gives the first mod an older file to replace, so that the end of the test can tell whether
    // its old bytes came back.
    test::WriteFile(PatchFs() / "Maps" / "Maps.rb", "puts 'old maps'\n");
    // A folder stands where the second mod's file goes.
    std::filesystem::create_directories(PatchFs() / "Menus" / "readme.txt");

    ASSERT_EQ(Install({maps, menus}), std::nullopt);

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    // Fine Menus is the last mod of the job and, in this setup, also the one whose file is
    // blocked.
    EXPECT_EQ(ended->mod, "Fine Menus");
    ASSERT_TRUE(ended->error);
    // Only the start is compared, as the rest carries the details of the failure.
    EXPECT_TRUE(ended->error->starts_with(ModInstall::WriteFailedText)) << *ended->error;
    // Maps.rb has its old bytes again, Menus.rb is absent, and the folder that stood in the way is
    // still there.
    EXPECT_EQ(Patch(), (std::map<std::string, std::string>{{"Maps", "<folder>"},
                                                           {"Maps/Maps.rb", "puts 'old maps'\n"},
                                                           {"Menus", "<folder>"},
                                                           {"Menus/readme.txt", "<folder>"}}));
    EXPECT_TRUE(RoundFoldersLeft().empty());
}

// Covers the two reasons to wait: Menus is among the mods the running game has loaded, and
// Quillwork waits although the running list does not name it. Maps is neither, so its files go
// straight into place within the same job.
TEST_F(InstallJob, ModsInUseAndTheLibraryItselfWaitForTheNextStart) {
    const BrowsedMod maps = Offer("maps", "Maps", "Maps", MapsFiles);
    const BrowsedMod menus = Offer("menus", "Fine Menus", "Menus", MenusFiles);
    const BrowsedMod framework =
        Offer("quillwork", "Quillwork", "Quillwork", {{"Quillwork/Quillwork.rb", "puts 'qw'\n"}});

    // The running game has Menus loaded, named in another case.
    ASSERT_EQ(Install({maps, menus, framework}, {"MENUS", "Other"}), std::nullopt);

    const Lines logged = Logged();
    EXPECT_NE(
        std::find(logged.begin(), logged.end(),
                  "installing site:maps 1.0 as Patch/Maps, site:menus 1.0 as Patch/Menus, site:quillwork 1.0 "
                  "as Patch/Quillwork; Menus, Quillwork wait for the next start"),
        logged.end());
    const std::map<std::string, std::string> patch = Patch();
    EXPECT_EQ(patch.at("Maps/Maps.rb"), MapsScript);
    EXPECT_EQ(patch.count("Menus/Menus.rb"), 0u);
    EXPECT_EQ(patch.count("Quillwork/Quillwork.rb"), 0u);
    // at() throws when the list was not written, which fails the test right here.
    const std::string waiting = patch.at("Quillwork/Waiting/Waiting.txt");
    // The list names a waiting mod by display name and version, parted by tabs, unlike the log
    // line above, which uses the folder name.
    EXPECT_NE(waiting.find("mod\tFine Menus\t1.0\n"), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("mod\tQuillwork\t1.0\n"), std::string::npos) << waiting;
    // Waiting mods count as installed too, in the order of the job and not grouped by whether they
    // wait.
    EXPECT_EQ(*job_.Progress()->installed, (Lines{"Maps", "Menus", "Quillwork"}));
}

// --- ReasonFor ----------------------------------------------------------------------------------

struct ReasonCase {
    // Labels the row in test output; it takes no part in the check.
    const char* what;
    // Has to throw; a row that returns normally fails the test before any text is compared.
    std::function<void()> fail;
    // The whole text expected for the player, compared exactly.
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReasonCase. Without it, a row would be printed as raw bytes.
void PrintTo(const ReasonCase& row, std::ostream* out) {
    *out << row.what;
}

class Reasons : public testing::TestWithParam<ReasonCase> {};

// Throws for real and catches with "..." so that the exception pointer is made the way a worker
// would make it, and so that a thrown value that is no std::exception gets through as well.
TEST_P(Reasons, OnlyThePlayersOwnTextsPassAsTheyAre) {
    std::exception_ptr failure;
    try {
        GetParam().fail();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(ModInstall::ReasonFor(failure), GetParam().reason);
}

// The rows fall into three groups. Package, download and feed failures keep their text; a
// system_error gets "The files could not be written: " before it; anything else gets "Something
// went wrong: ". The two system_error rows show that the kind of disk error does not change the
// wording around it.
INSTANTIATE_TEST_SUITE_P(
    Failures, Reasons,
    testing::Values(
        ReasonCase{
            "package",
            [] { throw InvalidPackageException(InvalidPackageException::Reason::Mismatch, "A lacks b."); },
            "A lacks b."},
        ReasonCase{
            "damaged",
            [] { throw InvalidPackageException(InvalidPackageException::Reason::Damaged, "Bad zip."); },
            "Bad zip."},
        ReasonCase{"download", [] { throw SiteDownloadException("The website answered 500."); },
                   "The website answered 500."},
        ReasonCase{"feed", [] { throw SiteFeedException("The website cannot be reached."); },
                   "The website cannot be reached."},
        ReasonCase{"disk",
                   [] {
                       // what() joins the given text and the system's message with ": ". That
                       // message differs between platforms, so the expected text asks the same
                       // error code for it and does not spell it out.
                       throw std::system_error(std::make_error_code(std::errc::no_space_on_device),
                                               "write /p/a");
                   },
                   "The files could not be written: write /p/a: " +
                       std::make_error_code(std::errc::no_space_on_device).message()},
        ReasonCase{
            "refused access",
            [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "move /p/a"); },
            "The files could not be written: move /p/a: " +
                std::make_error_code(std::errc::permission_denied).message()},
        // An internal fault is not the player's text, whatever it says.
        ReasonCase{"logic", [] { throw std::logic_error("the map has no entry"); },
                   "Something went wrong: the map has no entry"},
        ReasonCase{"invalid argument", [] { throw std::invalid_argument("bad index"); },
                   "Something went wrong: bad index"},
        ReasonCase{"nested",
                   [] {
                       try {
                           throw std::out_of_range("entry 3 of 2");
                       } catch (...) {
                           // Must be called inside the handler, where it attaches the exception
                           // being handled to the new one. The expected text is that of the inner
                           // exception, "entry 3 of 2"; the outer "could not list the package"
                           // does not appear.
                           std::throw_with_nested(std::runtime_error("could not list the package"));
                       }
                   },
                   "Something went wrong: entry 3 of 2"},
        ReasonCase{"no exception", [] { throw 7; }, "Something went wrong: a failure of an unknown kind"}));

// The same sentence Start answers for a mod tagged "Data", checked here from the name alone.
TEST(ModInstallTexts, ByHand) {
    EXPECT_EQ(ModInstall::ByHandText("Big Data"),
              "Big Data is installed by hand from its page on the website.");
}

}  // namespace
}  // namespace qw
