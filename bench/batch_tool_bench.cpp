// The batch tool as a program, from start to exit: the worksheets of 10^5, 10^6 and 10^7
// entries from a file on one worker and on every core, beside a plain read of the same file,
// and 1,000 entries printed to one PDF and to a folder of PDFs. Each gives its wall time and
// the tool's peak resident memory (its own, or its largest worker's with PDFs); the goals are
// at most 64 MB at any size, at most 1.5 us an entry on one worker, every core at least
// 0.6 x min(cores, 12) times as fast from 10^6 entries on, 10^7 entries in at most 3 s on 15
// cores, and at most 1 s for the one PDF of 1,000 pages.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/batch_entries.h"

namespace {
// A new folder for the run's files, removed with the object.
struct Scratch {
    std::string path;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/batch-bench-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

// count entries as a CSV file, written a block at a time.
bool write_entries(const std::string& path, int64_t count) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string block = BENCH_ENTRIES_HEADER;
    for (int64_t i = 0; i < count; ++i) {
        append_bench_entry(block, i);
        if (block.size() > (1 << 20) || i + 1 == count) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    return std::fclose(f) == 0;
}

// Runs the tool with these arguments, its output to /dev/null; its exit code and the peak
// resident memory in kB of the largest of its processes.
int run_tool(const std::vector<std::string>& args, long& peak_kb) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(TAXCALC_BATCH_TOOL)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAXCALC_BATCH_TOOL, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The tool waits for its workers, so its usage covers theirs: the largest peak of all.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file of count entries, written once for the run.
const std::string& entries_file(int64_t count) {
    static Scratch scratch;
    static std::map<int64_t, std::string> files;
    std::string& path = files[count];
    if (path.empty() && !scratch.path.empty()) {
        const std::string name = scratch.path + "/entries-" + std::to_string(count) + ".csv";
        if (write_entries(name, count)) path = name;
    }
    return path;
}

// The peer of the tool's figures: the file read once in the blocks the tool reads, as the
// cheapest pass over it can be.
void BM_read_entries_file(benchmark::State& state) {
    const std::string& csv = entries_file(state.range(0));
    if (csv.empty()) {
        state.SkipWithError("cannot write the entries");
        return;
    }
    std::vector<char> block(1 << 18);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(csv.c_str(), O_RDONLY);
        size_t bytes = 0;
        for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;)
            bytes += static_cast<size_t>(n);
        close(fd);
        benchmark::DoNotOptimize(bytes);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_an_entry"] =
        seconds * 1e6 / static_cast<double>(state.iterations() * state.range(0));
}
BENCHMARK(BM_read_entries_file)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The worksheets of range(0) entries on range(1) workers, 0 for the default: every core the
// tool may use. The default's speed_up is against one worker's time in the same run.
void BM_batch_tool_worksheets(benchmark::State& state) {
    const std::string& csv = entries_file(state.range(0));
    if (csv.empty()) {
        state.SkipWithError("cannot write the entries");
        return;
    }
    static std::map<int64_t, double> one_worker;
    std::vector<std::string> args{csv};
    if (state.range(1) > 0) args = {"--jobs", std::to_string(state.range(1)), csv};
    long peak_kb = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_tool(args, peak_kb) != 1) state.SkipWithError("the tool failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    seconds /= static_cast<double>(state.iterations());
    if (state.range(1) == 1) one_worker[state.range(0)] = seconds;
    if (state.range(1) == 0 && one_worker.count(state.range(0)))
        state.counters["speed_up"] = one_worker[state.range(0)] / seconds;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["us_an_entry"] = seconds * 1e6 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_batch_tool_worksheets)
    ->ArgsProduct({{100000, 1000000, 10000000}, {1, 0}})
    ->ArgNames({"entries", "jobs"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// 1,000 entries to one PDF (range 1) or a folder (range 0).
void BM_batch_tool_pdfs(benchmark::State& state) {
    Scratch scratch;
    const std::string csv = scratch.path + "/entries.csv";
    if (scratch.path.empty() || !write_entries(csv, 1000)) {
        state.SkipWithError("cannot write the entries");
        return;
    }
    const std::string target = scratch.path + (state.range(0) ? "/all.pdf" : "/pages");
    long peak_kb = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(target);
        if (run_tool({"--pdf", target, csv}, peak_kb) != 1) state.SkipWithError("the tool failed");
    }
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
}
BENCHMARK(BM_batch_tool_pdfs)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
