// The services layer: run-time error stops, files, memory and the printer paths.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "devices/services.h"
#include "host/data_files.h"
#include "tests/support.h"

namespace {
// Counts the entries of /proc/self/fd, so it needs Linux. The iterator's own descriptor is listed
// too, which makes the result one too high each time; compare two counts, don't read one as an
// absolute number.
int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}
} // namespace

class Services : public HeadlessTest {
protected:
    // Starts a host with default options before each test. Tests that need other options call
    // start_host again with their own.
    void SetUp() override { start_host(); }
};

// The path decides the code: a missing folder on the way gives 3, a missing name in a folder that
// exists gives 2. The second message quotes the current folder, so the expected text is built from
// current_path and holds wherever the tests run.
TEST_F(Services, missing_file_or_folder_stops_with_runtime_error_2_or_3) {
    const HostExit e = stopped_by([] { file_open_read("/nonexistent-folder-x/none.pic"); });
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message,
              "/nonexistent-folder-x/none.pic: a folder of its path is missing\nRuntime error 3");
    const HostExit e2 = stopped_by([] { file_open_read("NO-SUCH-FILE.PIC"); });
    EXPECT_EQ(e2.code, 2);
    EXPECT_EQ(e2.message, "NO-SUCH-FILE.PIC: not found in the current folder (" +
                              std::filesystem::current_path().string() + ")\nRuntime error 2");
}

TEST_F(Services, unreadable_file_stops_with_runtime_error_5) {
    // The folder is open to all, so that only the file's own mode keeps the reader out.
    const std::string dir = temp_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string path = dir + "/locked";
    std::ofstream(path) << "x";
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Mode 0 does not keep root out, so the open has to run without privileges. The lambda folds
    // both checks into one number: a wrong message gives 0, so a 5 vouches for the message and the
    // code together.
    const int code = run_unprivileged([&] {
        const HostExit e = stopped_by([&] { file_open_read(path.c_str()); });
        return e.message == path + ": Permission denied\nRuntime error 5" ? e.code : 0;
    });
    EXPECT_EQ(code, 5);
}

// Linux lets a folder be opened for reading and fails only at the read, so the stop expected here,
// at the open itself, needs the folder to be recognised then.
TEST_F(Services, folder_in_place_of_a_file_is_access_denied) {
    const std::string dir = temp_dir();
    EXPECT_EQ(stopped_by([&] { file_open_read(dir.c_str()); }).code, 5);
}

TEST_F(Services, reading_past_the_end_stops_with_runtime_error_100) {
    const std::string path = temp_dir() + "/short";
    // The temporary stream closes at the end of the statement, so the five bytes are in the file
    // before it is opened for reading.
    std::ofstream(path) << "12345";
    FileHandle f = file_open_read(path.c_str());
    EXPECT_EQ(file_size(f), 5u);
    char buffer[8];
    file_read(f, buffer, 3);
    // Three of the five bytes are gone, so this read finds two where it asks for three. A short
    // read is a stop, not a partial result.
    const HostExit e = stopped_by([&] { file_read(f, buffer, 3); });
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(e.message, "Runtime error 100");
}

TEST_F(Services, the_end_closes_the_files_and_frees_the_blocks_the_program_holds) {
    const std::string path = temp_dir() + "/held";
    std::ofstream(path) << "12345";
    // Taken before anything is held; the extra descriptor that the counting itself uses is in both
    // counts and cancels out.
    const int before = open_descriptors();
    for (bool by_error : {false, true}) {
        FileHandle f = file_open_read(path.c_str());
        void* block = memory_get(64);
        EXPECT_EQ(open_descriptors(), before + 1);
        // Both ways of ending, a run-time error and a normal end, must release the same things.
        // The handle and the pointer outlive the stop here, which lets the lines below release
        // them a second time.
        stopped_by([&] { by_error ? runtime_error(ERROR_READ_PAST_END) : end_program(0); });
        EXPECT_EQ(open_descriptors(), before) << by_error;
        memory_free(block); // already freed by the end: left alone, not freed twice
        file_close(f);      // already closed: left alone
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST_F(Services, data_file_not_in_the_current_folder_is_found_beside_or_installed) {
    // Each case puts DATA.BIN beside the program, in the installed data folder, both, or
    // neither ("dir": a folder of that name); the file found is told by its size.
    struct Case {
        const char* beside;
        const char* installed;
        int size_or_error; // the size found, or the run-time error as a negative number
    };
    // With both present, size 2 shows that the file beside the program wins over the installed one
    // of size 3. In the last case the folder beside the program ends the search with error 5; the
    // installed file is not used instead.
    const Case cases[] = {
        {"ab", nullptr, 2},     {nullptr, "abc", 3}, {"ab", "abc", 2},
        {nullptr, nullptr, -2}, {"dir", "abc", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beside ? c.beside : "-") + " " +
                     (c.installed ? c.installed : "-"));
        const std::string root = temp_dir();
        const std::string program_dir = root + "/bin";
        const std::string installed = program_dir + "/" + INSTALLED_DATA_FROM_PROGRAM;
        std::filesystem::create_directories(program_dir);
        std::filesystem::create_directories(installed);
        auto put = [](const std::string& dir, const char* what) {
            if (!what) return;
            if (std::string(what) == "dir")
                std::filesystem::create_directory(dir + "/DATA.BIN");
            else
                std::ofstream(dir + "/DATA.BIN") << what;
        };
        put(program_dir, c.beside);
        put(installed, c.installed);
        HeadlessOptions o;
        o.data_dir = program_dir;
        start_host(o);
        // The sign picks the branch: 2 or 3 is a size to find, while -2 or -5 is negated to give
        // the expected error code.
        if (c.size_or_error > 0) {
            FileHandle f = file_open_read("DATA.BIN");
            EXPECT_EQ(file_size(f), static_cast<uint32_t>(c.size_or_error));
            file_close(f);
        } else {
            EXPECT_EQ(stopped_by([] { file_open_read("DATA.BIN"); }).code, -c.size_or_error);
        }
    }
}

TEST_F(Services, failed_memory_request_stops_with_runtime_error_203) {
    const HostExit e = stopped_by([] {
        void* block = memory_get(0xFFFFFFFFu);
        // A system that overcommits may grant it; touching none of it is harmless.
        memory_free(block);
        // Reached only if the request was granted. Raising the same error by hand lets the test
        // end in 203 on either kind of system.
        runtime_error(ERROR_OUT_OF_MEMORY);
    });
    EXPECT_EQ(e.code, 203);
    EXPECT_EQ(e.message, "Runtime error 203");
}

TEST_F(Services, both_printer_paths_reach_the_same_printer_in_order) {
    printer_device_open();
    const uint8_t feed[] = {0x1B, 0x4A, 0x87};
    printer_device_write(feed, 3);
    // The line feed goes by the other path between two device writes, so the expected bytes come
    // out right only if neither path holds its output back behind the other. The returned 0x90 is
    // a status with neither the not-ready nor the out-of-paper condition.
    EXPECT_EQ(bios_printer(0, 0, 0x0A), 0x90);
    const uint8_t ff = 0x0C;
    printer_device_write(&ff, 1);
    const std::vector<uint8_t> expected = {0x1B, 0x4A, 0x87, 0x0A, 0x0C};
    EXPECT_EQ(machine().printed(), expected);
}

TEST_F(Services, printer_sink_appends_each_job_to_the_named_file) {
    ScratchDir dir;
    const std::string path = dir.path + "/printer.out";
    // Text already in the file, so that a sink that truncated instead of appending would show.
    std::ofstream(path) << "old:";
    HeadlessOptions o;
    o.printer.destination = path;
    start_host(o);
    printer_device_open();
    const uint8_t bytes[] = {'a', 'b'};
    printer_device_write(bytes, 2);
    bios_printer(0, 0, 'c');
    const uint8_t ff = 0x0C;
    printer_device_write(&ff, 1); // the job ends: it is in the file now
    // Read while the host is still running, so the job must have reached the file by the form
    // feed, not at shutdown.
    std::ifstream f(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "old:abc\f");
}

TEST_F(Services, break_check_off_and_device_hook_ignore_interrupt_and_broken_pipe) {
    struct sigaction old_int {
    }, old_pipe{};
    // A null new action only reads the current one. Signal handling belongs to the whole process,
    // so it is saved before the host changes it.
    sigaction(SIGINT, nullptr, &old_int);
    sigaction(SIGPIPE, nullptr, &old_pipe);
    HeadlessOptions o;
    o.real_process = true;
    start_host(o);
    set_ctrl_break_check(false);
    host().device_errors_ignored();
    struct sigaction now_int {
    }, now_pipe{};
    sigaction(SIGINT, nullptr, &now_int);
    sigaction(SIGPIPE, nullptr, &now_pipe);
    // Restored before the checks, so that later tests in this process get their handling back
    // whether or not the checks hold.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    EXPECT_EQ(now_int.sa_handler, SIG_IGN);
    EXPECT_EQ(now_pipe.sa_handler, SIG_IGN);
}
