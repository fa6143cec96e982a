// Whole files: a name takes the new file only once it is complete, never through a link.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/output_file.h"
#include "host/run_end.h"
#include "tests/support.h"

namespace {

// f's result as the exit code of a child process, which can limit itself without harm.
int in_child(const std::function<int()>& f) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(f());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutputFile, replaces_a_file_and_a_link_but_never_writes_through_the_link) {
    ScratchDir dir;
    const std::string name = dir.path + "/out.pdf", target = dir.path + "/target";
    put_file(target, "theirs");
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    std::string error;
    ASSERT_TRUE(write_whole_file(name, "new", 3, error)) << error;
    EXPECT_EQ(file_contents(target), "theirs");
    EXPECT_EQ(file_contents(name), "new");
    char buf[8];
    EXPECT_EQ(readlink(name.c_str(), buf, sizeof buf), -1) << "still a link";
    ASSERT_TRUE(write_whole_file(name, "newer", 5, error)) << error;
    EXPECT_EQ(file_contents(name), "newer");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"out.pdf", "target"}));
}

TEST(OutputFile, a_name_that_is_a_device_a_pipe_or_a_folder_is_refused_and_kept) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {std::string("/dev/null"), fifo, dir.path}) {
        std::string error;
        EXPECT_FALSE(write_whole_file(name, "new", 3, error)) << name;
        EXPECT_EQ(error, name + ": not a regular file");
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, a_file_size_limit_fails_the_write_and_leaves_the_earlier_file_alone) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        ScratchDir dir;
        const std::string name = dir.path + "/out.pdf";
        put_file(name, "earlier");
        // The limit's signal is ignored as the programs ignore it, so the write fails.
        const int code = in_child([&] {
            OutputFile::allow_unnamed(unnamed);
            install_run_end_signals();
            const rlimit small{4, 4};
            setrlimit(RLIMIT_FSIZE, &small);
            std::string error;
            const bool ok = write_whole_file(name, "much more than four bytes", 25, error);
            return !ok && error == name + ": File too large" ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(file_contents(name), "earlier");
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"out.pdf"}));
    }
}

// Where it can, the temporary file has no name at all; elsewhere its name says who writes it.
// Either way the file takes its name at the commit, as a user who may not link by descriptor
// (AT_EMPTY_PATH) too, and replaces a file of the name.
TEST(OutputFile, the_temporary_file_is_unnamed_or_named_by_its_writer) {
    const std::string boot = file_contents("/proc/sys/kernel/random/boot_id").substr(0, 13);
    char ns[64] = {};
    ASSERT_GT(readlink("/proc/self/ns/pid", ns, sizeof ns - 1), 0);
    const std::string ns_number = std::string(ns).substr(5, std::strlen(ns) - 6);
    for (const bool unnamed : {true, false}) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") +
                         (replace ? ", replacing a file" : ""));
            ScratchDir dir;
            chmod(dir.path.c_str(), 0777);
            const std::string name = dir.path + "/out.pdf";
            if (replace) put_file(name, "earlier");
            const int code = run_unprivileged([&] {
                OutputFile::allow_unnamed(unnamed);
                OutputFile f;
                std::string error;
                if (!f.open(name, error) || !f.write("new", 3, error)) return 1;
                std::vector<std::string> during = names_in(dir.path);
                const std::string pid = std::to_string(getpid());
                std::erase(during, "out.pdf");
                if (unnamed && !during.empty()) return 2;
                if (!unnamed) {
                    // .out.pdf.tmp-BOOT-NS-PID-START-N.part, BOOT the boot id's first 12 digits
                    const std::string head = ".out.pdf.tmp-" + boot.substr(0, 8) +
                                             boot.substr(9, 4) + "-" + ns_number + "-" + pid + "-";
                    if (during.size() != 1 || during[0].rfind(head, 0) != 0) return 3;
                }
                if (!f.commit(error)) return 4;
                return file_contents(name) == "new" ? 0 : 5;
            });
            EXPECT_EQ(code, 0);
            EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.pdf"});
        }
    }
    OutputFile::allow_unnamed(true);
}

// The first writer into a folder removes the temporary files of writers that have gone: from
// before this boot, or of a process that has ended (its pid unused, or used by a process that
// started at another time). It keeps those of writers that may still run, those it cannot
// tell of, and every other file.
TEST(OutputFile, the_first_writer_into_a_folder_removes_the_files_of_writers_that_are_gone) {
    const std::string boot_id = file_contents("/proc/sys/kernel/random/boot_id");
    const std::string boot = boot_id.substr(0, 8) + boot_id.substr(9, 4);
    char link[64] = {};
    ASSERT_GT(readlink("/proc/self/ns/pid", link, sizeof link - 1), 0);
    const std::string ns = std::string(link).substr(5, std::strlen(link) - 6);
    const std::string stat = file_contents("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string start;
    for (int i = 3; i <= 22; ++i)
        fields >> start;
    const std::string me = std::to_string(getpid());
    // A pid no process has: a child's, once it has been reaped.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // One that has ended but is not reaped yet: its pid and start time are still to be seen.
    const pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT);
    const std::string zombie_stat = file_contents("/proc/" + std::to_string(zombie) + "/stat");
    std::istringstream zombie_fields(zombie_stat.substr(zombie_stat.rfind(')') + 2));
    std::string zombie_start;
    for (int i = 3; i <= 22; ++i)
        zombie_fields >> zombie_start;
    const std::string other_boot = boot == "000000000001" ? "000000000002" : "000000000001";
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".a.pdf.tmp-" + boot + "-" + ns + "-" + dead + "-123-0.part", true},
        {".b.pdf.tmp-" + other_boot + "-" + ns + "-" + me + "-" + start + "-0.part", true},
        {".c.pdf.tmp-" + boot + "-" + ns + "-" + me + "-1" + start + "-0.part", true},
        {".d.pdf.tmp-" + boot + "-" + ns + "-" + me + "-" + start + "-7.part", false},
        {".dz.pdf.tmp-" + boot + "-" + ns + "-" + std::to_string(zombie) + "-" + zombie_start +
             "-0.part",
         true},
        {".e.pdf.tmp-" + boot + "-1" + ns + "-" + dead + "-123-0.part", false}, // another namespace
        {".f.pdf.tmp-0-" + ns + "-" + dead + "-123-0.part", false}, // a writer that could not say
        {".f2.pdf.tmp-" + boot + "-" + ns + "-" + dead + "-0-0.part", false},
        {".g.pdf." + dead + "-3-a1b2c3.part", true}, // as earlier versions named them
        {".h.pdf." + me + "-3-a1b2c3.part", false},
        {".notes.part", false},
        {"i.pdf.tmp-" + boot + "-" + ns + "-" + dead + "-123-0.part", false}, // not hidden
        {".j.pdf.tmp-" + boot + "-" + ns + "-" + dead + "-x-0.part", false},
        {"taxcalc-20080611-090000.pdf", false},
    };
    ScratchDir dir;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        put_file(dir.path + "/" + c.name, "x");
        if (!c.removed) kept.push_back(c.name);
    }
    // A folder of such a name is no temporary file.
    const std::string folder = ".k.pdf.tmp-" + boot + "-" + ns + "-" + dead + "-123-0.part";
    std::filesystem::create_directory(dir.path + "/" + folder);
    kept.push_back(folder);
    std::string error;
    ASSERT_TRUE(write_whole_file(dir.path + "/new.pdf", "new", 3, error)) << error;
    kept.push_back("new.pdf");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir.path), kept);
    waitpid(zombie, nullptr, 0);
}

TEST(OutputFile, commit_new_never_takes_a_name_that_is_taken) {
    ScratchDir dir;
    const std::string name = dir.path + "/a.pdf";
    put_file(name, "first");
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open(name, error)) << error;
    ASSERT_TRUE(f.write("second", 6, error)) << error;
    EXPECT_FALSE(f.commit_new(error));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(file_contents(name), "first");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.pdf"}));
    OutputFile g;
    ASSERT_TRUE(g.open(dir.path + "/b.pdf", error) && g.write("b", 1, error) && g.commit_new(error))
        << error;
    EXPECT_EQ(file_contents(dir.path + "/b.pdf"), "b");
}

TEST(OutputFile, a_file_never_committed_is_removed) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        OutputFile::allow_unnamed(unnamed);
        ScratchDir dir;
        {
            OutputFile f;
            std::string error;
            ASSERT_TRUE(f.open(dir.path + "/x.png", error)) << error;
            ASSERT_TRUE(f.write("half", 4, error));
            EXPECT_EQ(names_in(dir.path).size(), unnamed ? 0u : 1u);
        }
        EXPECT_TRUE(names_in(dir.path).empty());
    }
    OutputFile::allow_unnamed(true);
}

} // namespace
