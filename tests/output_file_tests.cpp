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
#include <fstream>
#include <sstream>

#include "host/output_file.h"
#include "tests/support.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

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
    put(target, "theirs");
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    std::string error;
    ASSERT_TRUE(write_whole_file(name, "new", 3, error)) << error;
    EXPECT_EQ(contents(target), "theirs");
    EXPECT_EQ(contents(name), "new");
    char buf[8];
    EXPECT_EQ(readlink(name.c_str(), buf, sizeof buf), -1) << "still a link";
    ASSERT_TRUE(write_whole_file(name, "newer", 5, error)) << error;
    EXPECT_EQ(contents(name), "newer");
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

TEST(OutputFile, a_failed_write_leaves_the_earlier_file_and_no_temporary_file) {
    ScratchDir dir;
    const std::string name = dir.path + "/out.pdf";
    put(name, "earlier");
    // A file size limit makes writes fail as a full disk would, without one.
    const int code = in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4, 4};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        const bool ok = write_whole_file(name, "much more than four bytes", 25, error);
        return !ok && error.find("out.pdf") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contents(name), "earlier");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"out.pdf"}));
}

TEST(OutputFile, commit_new_never_takes_a_name_that_is_taken) {
    ScratchDir dir;
    const std::string name = dir.path + "/a.pdf";
    put(name, "first");
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open(name, error)) << error;
    ASSERT_TRUE(f.write("second", 6, error)) << error;
    EXPECT_FALSE(f.commit_new(error));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(name), "first");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.pdf"}));
    OutputFile g;
    ASSERT_TRUE(g.open(dir.path + "/b.pdf", error) && g.write("b", 1, error) &&
                g.commit_new(error))
        << error;
    EXPECT_EQ(contents(dir.path + "/b.pdf"), "b");
}

TEST(OutputFile, a_file_never_committed_is_removed) {
    ScratchDir dir;
    {
        OutputFile f;
        std::string error;
        ASSERT_TRUE(f.open(dir.path + "/x.png", error)) << error;
        ASSERT_TRUE(f.write("half", 4, error));
        EXPECT_EQ(names_in(dir.path).size(), 1u);
    }
    EXPECT_TRUE(names_in(dir.path).empty());
}

} // namespace
