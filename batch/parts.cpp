// The batch tools' passes on worker threads: the text cut into parts between records, the
// parts in flight, and their results taken in order.
#include "batch/parts.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/excerpt.h"

namespace {
// A part ends at the first record end after this many bytes.
constexpr size_t PART_BYTES = 1 << 16;
// A record that has not ended this many bytes after its start is read alone, in its turn, by
// the reader of the whole text, which takes a record of any length in bounded memory.
constexpr size_t RECORD_ALONE_BYTES = 1 << 21;

struct Part {
    std::string text; // whole records, from a record's start
    int first_line = 0;
    // What the first pass finds.
    size_t entries = 0;
    int last_line = 0;
    // What the second pass makes.
    std::string worksheets, refusals;
    int code = BATCH_ALL_ACCEPTED;
    std::string error;
};

// The parts under way: handed out in order by one producer, worked on by the workers, and
// taken in order by whichever worker finishes the next one to take. Besides the one each
// worker has, two a worker wait, at most 32: enough to keep every worker busy while the
// memory stays bounded. With one worker, each part is worked on and taken as it is handed
// out, on the producer's own thread.
class Workers {
public:
    using Work = std::function<void(Part&)>;
    using Take = std::function<bool(Part&)>; // false stops the pass

    Workers(int jobs, Work work, Take take)
        : work_(std::move(work)), take_(std::move(take)),
          slots_(jobs > 1 ? static_cast<size_t>(jobs) +
                                std::min<size_t>(2 * static_cast<size_t>(jobs), 32)
                          : 1) {
        for (int i = 0; jobs > 1 && i < jobs; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~Workers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The next part to fill, once one is free; nullptr when the pass has stopped.
    Part* next_free() {
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [this] { return stopped_ || slot(added_).state == FREE; });
        return stopped_ ? nullptr : &slot(added_).part;
    }
    // Hands over the part next_free() gave.
    void submit() {
        if (threads_.empty()) {
            Part& part = slot(added_).part;
            work_(part);
            if (!take_(part)) stopped_ = true;
            ++added_, ++started_, ++taken_;
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot(added_).state = QUEUED;
            ++added_;
        }
        work_ready_.notify_one();
    }
    bool stopped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    // Waits until every part handed over has been taken; false when the pass has stopped.
    bool drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [this] { return stopped_ || taken_ == added_; });
        return !stopped_;
    }

private:
    enum State { FREE, QUEUED, WORKING, DONE };
    struct Slot {
        Part part;
        State state = FREE;
    };
    Slot& slot(size_t n) { return slots_[n % slots_.size()]; }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [this] { return stopped_ || closing_ || started_ < added_; });
            if (stopped_ || started_ == added_) return;
            Slot& mine = slot(started_++);
            mine.state = WORKING;
            lock.unlock();
            work_(mine.part);
            lock.lock();
            mine.state = DONE;
            if (taking_) continue;
            // The parts finished in order are taken here, one thread at a time.
            taking_ = true;
            while (!stopped_ && taken_ < added_ && slot(taken_).state == DONE) {
                Slot& next = slot(taken_);
                lock.unlock();
                const bool go_on = take_(next.part);
                lock.lock();
                next.state = FREE;
                ++taken_;
                if (!go_on) stopped_ = true;
                space_.notify_all();
            }
            taking_ = false;
            if (stopped_) work_ready_.notify_all();
        }
    }

    Work work_;
    Take take_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_ready_, space_;
    size_t added_ = 0, started_ = 0, taken_ = 0;
    bool stopped_ = false, closing_ = false, taking_ = false;
};

// A part's worksheets' lines, and its refusal lines as a message line shows them.
class PartOutput : public BatchOutput {
public:
    explicit PartOutput(Part& part) : part_(part) {}
    bool worksheet(const BatchEntry&, const std::string& line, std::string&) override {
        part_.worksheets += line;
        return true;
    }
    void refusal(const std::string& line) override {
        part_.refusals += escaped(line.substr(0, line.size() - 1));
        part_.refusals += '\n';
    }

private:
    Part& part_;
};

// The quotes and line feeds among n bytes: sixteen at a time with SSE2, else eight.
void count_quotes_and_lines(const char* p, size_t n, size_t& quotes, size_t& lines) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    const auto sum = [zero](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return static_cast<size_t>(_mm_cvtsi128_si64(halves) +
                                   _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    };
    while (i + 16 <= n) {
        // A count in each byte, added up before any could pass 255.
        __m128i q = zero, l = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            q = _mm_sub_epi8(q, _mm_cmpeq_epi8(v, quote));
            l = _mm_sub_epi8(l, _mm_cmpeq_epi8(v, lf));
        }
        quotes += sum(q);
        lines += sum(l);
    }
#else
    constexpr uint64_t ONES = 0x0101010101010101u, LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    // The bytes of v that are zero: a high bit for each, and only for those, then their sum
    // in the top byte.
    const auto zero_bytes = [](uint64_t v) {
        return static_cast<size_t>(((~(((v & LOW7) + LOW7) | v | LOW7) >> 7) * ONES) >> 56);
    };
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        quotes += zero_bytes(word ^ (ONES * '"'));
        lines += zero_bytes(word ^ (ONES * '\n'));
    }
#endif
    for (; i < n; ++i) {
        quotes += p[i] == '"';
        lines += p[i] == '\n';
    }
}

// Cuts the text after the header into parts for the workers: each ends at the first line
// feed outside quotes past PART_BYTES, or at the end of the text. Outside quotes means after
// an even count of quotes, which is where the reader ends a record in any text it reads
// without fault up to there; a fault in a part is therefore found by its worker just as the
// whole text's reader would find it. A record that does not end within RECORD_ALONE_BYTES,
// and the bytes after a failed read, go to alone() instead, once the parts before them are
// taken: it reads one record with the reader of the whole text (false to stop the pass).
bool cut_parts(CsvReader& csv, Workers& workers, const std::function<bool()>& alone) {
    int64_t line = csv.line();
    // The bytes of csv.unread() looked at so far, and what they hold.
    size_t scanned = 0, quotes = 0, lines = 0;
    // Hands the first n unread bytes, of so many lines, to a worker; false when they would
    // pass the line count the reader keeps, in an int.
    const auto hand_over = [&](size_t n, size_t n_lines) {
        if (line + static_cast<int64_t>(n_lines) > INT_MAX) return false;
        Part* part = workers.next_free();
        if (part) {
            part->text.assign(csv.unread().data(), n);
            part->first_line = static_cast<int>(line);
            workers.submit();
        }
        csv.take(n);
        line += static_cast<int64_t>(n_lines);
        scanned = quotes = lines = 0;
        return true;
    };
    for (;;) {
        std::string_view unread = csv.unread();
        const size_t bulk = std::min(unread.size(), PART_BYTES);
        if (scanned < bulk) {
            count_quotes_and_lines(unread.data() + scanned, bulk - scanned, quotes, lines);
            scanned = bulk;
        }
        size_t cut = 0;
        for (; scanned < unread.size() && cut == 0; ++scanned) {
            if (unread[scanned] == '"') {
                ++quotes;
            } else if (unread[scanned] == '\n') {
                ++lines;
                if (quotes % 2 == 0) cut = scanned + 1;
            }
        }
        if (cut != 0 && hand_over(cut, lines)) {
            if (workers.stopped()) return false;
            continue;
        }
        if (cut == 0 && csv.read_more(RECORD_ALONE_BYTES)) continue;
        unread = csv.unread(); // the same bytes, moved to the buffer's start
        if (cut == 0 && !csv.failed() && unread.size() < RECORD_ALONE_BYTES) {
            // The end of the text: the rest is the last part.
            if (unread.empty() || hand_over(unread.size(), lines)) return workers.drain();
        }
        // The records before the one that does not end go to a worker first.
        size_t last_end = 0, before = 0;
        quotes = lines = 0;
        for (size_t i = 0; i < std::min(unread.size(), PART_BYTES); ++i) {
            if (unread[i] == '"') {
                ++quotes;
            } else if (unread[i] == '\n') {
                ++lines;
                if (quotes % 2 == 0) last_end = i + 1, before = lines;
            }
        }
        if (last_end != 0 && hand_over(last_end, before)) {
            if (workers.stopped()) return false;
            continue;
        }
        if (!workers.drain()) return false;
        csv.resume_at(static_cast<int>(line));
        if (!alone()) return false;
        line = csv.line();
        scanned = quotes = lines = 0;
    }
}
} // namespace

int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool check_entries_on(int jobs, CsvReader& csv, EntryReader& reader, EntriesSummary& summary,
                      std::string& error) {
    summary = {};
    error.clear();
    const auto add = [&summary](size_t entries, int last_line) {
        summary.entries += entries;
        if (entries > 0) summary.last_line = last_line;
    };
    Workers workers(
        jobs,
        [&reader](Part& part) {
            CsvReader text(part.text, part.first_line);
            EntryReader entries(text, reader);
            part.entries = 0;
            int line = 0;
            while (entries.skip(line, part.error)) {
                ++part.entries;
                part.last_line = line;
            }
        },
        [&](Part& part) {
            add(part.entries, part.last_line);
            if (part.error.empty()) return true;
            error = part.error;
            return false;
        });
    cut_parts(csv, workers, [&] {
        int line = 0;
        if (reader.skip(line, error)) add(1, line);
        return error.empty();
    });
    return error.empty();
}

int compute_entries_on(int jobs, CsvReader& csv, EntryReader& reader, PartsOutput& output,
                       std::string& error, bool headings_as_read) {
    error.clear();
    bool refused = false;
    const auto take = [&](Part& part) {
        if (!output.write(part.worksheets, part.refusals, error)) return false;
        refused = refused || part.code == BATCH_SOME_REFUSED;
        if (part.code != BATCH_BAD_INPUT) return true;
        error = part.error;
        return false;
    };
    Workers workers(
        jobs,
        [&reader, headings_as_read](Part& part) {
            CsvReader text(part.text, part.first_line);
            EntryReader entries(text, reader);
            part.worksheets.clear();
            part.refusals.clear();
            part.error.clear();
            PartOutput out(part);
            part.code = compute_entries(entries, out, part.error, headings_as_read);
        },
        take);
    cut_parts(csv, workers, [&] {
        Part part;
        PartOutput out(part);
        part.code = compute_entries(reader, out, part.error, headings_as_read, 1);
        return take(part);
    });
    if (!error.empty()) return BATCH_BAD_INPUT;
    return refused ? BATCH_SOME_REFUSED : BATCH_ALL_ACCEPTED;
}
