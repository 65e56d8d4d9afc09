// The people directory, as a table like kelvaro_bench's:
//   people_bench [--people N]   (default 100,000)
// 15a: the people file of N people read and parsed, against reading its bytes;
// 15b: the local copy of N people loaded from the store, against the file's
//      parse of 15a;
// 15c: N people fetched from the site (a PostgreSQL server of its own),
//      against the copy's load of 15b;
// 15d: readings stored while the copy of N people is saved: the longest
//      insertion, against an insertion alone;
// 15e: a badge looked up among N people, against among 1,000 (a hash
//      lookup: the larger directory costs only its cache misses);
// 15f: a badge typed in the console with N people: from its Enter to the
//      person drawn beside the captions, against one turn of the event loop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/console.h"
#include "bench_support.h"
#include "pg_server.h"
#include "people/people_copy.h"
#include "people/people_csv.h"
#include "readings/store.h"
#include "site/site_people.h"

using bench::format;
using bench::median;

namespace {

// The default number of runs of median_ms; the lookups ask for fewer because each of their runs is
// a million searches.
constexpr int runs = 7;
constexpr int badges = 30;

// Pads to eight digits, so 42 becomes B00000042. The SQL in loads builds the same badges with
// lpad, and the two agree as long as the number has at most eight digits.
std::string badge_of(long i)
{
    char badge[32];
    std::snprintf(badge, sizeof badge, "B%08ld", i);
    return badge;
}

std::string people_csv(long people)
{
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, and the word "badge" begins with some.
    std::string csv = "\xEF\xBB\xBF" "badge;employee_id;name;contact\r\n";
    for (long i = 0; i < people; ++i) {
        const std::string n = std::to_string(i);
        // The quotes around the name make the parser handle a quoted field. The employee id
        // carries the plain number, E-7 for person 7, and badge_to_display waits for exactly that
        // text.
        csv += badge_of(i) + ";E-" + n + ";\"Person " + n + ", Surname\";person" + n + "@example.org\r\n";
    }
    return csv;
}

// Times the whole step, including the release of what it created, and leaves out nothing, not even
// the first run; the median keeps one slow run from counting.
template <typename Step>
double median_ms(Step step, int count = runs)
{
    std::vector<double> times;
    for (int run = 0; run < count; ++run) {
        const double start = bench::monotonic_ms();
        step();
        times.push_back(bench::monotonic_ms() - start);
    }
    return median(times);
}

std::string ms(double value) { return format("%.1f ms", value); }

std::string yes(bool met) { return met ? "yes" : "NO"; }

// Loads, 15a to 15c; returns the directory read.
People loads(long count, const QTemporaryDir& folder)
{
    // Written in a scope of its own, so that the stream is flushed and closed before the first
    // timed read. The file stays in the folder for the console of 15f.
    const std::string file = folder.filePath("people.csv").toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        out << people_csv(count);
    }
    People people;
    const double bytes = median_ms([&] {
        std::ifstream in(file, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
    // Each run replaces the directory of the one before, so freeing the old people is part of the
    // time from the second run on. The last result is the one kept.
    const double parsed = median_ms([&] { people = read_people_file(file).people; });
    // A count that differs means that rows were refused or badges merged, and the times would then
    // be those of a smaller directory.
    if (static_cast<long>(people.size()) != count) {
        throw std::runtime_error("the file gave " + std::to_string(people.size()) + " people");
    }
    const std::string n = format("%.0f", static_cast<double>(count));
    bench::print_row({"15a", "people file of " + n + " people read", ms(parsed), "its bytes read", ms(bytes),
                      format("%.1f", parsed / bytes), "≤ 1 s", yes(parsed <= 1000)});

    // The calls that create the store and set its journal take no path, and neither does insertion
    // further down, so the working directory has to be the folder first. It stays so for the
    // console of 15f.
    QDir::setCurrent(folder.path());
    database_creation();
    write_ahead_journal_setting();
    const std::filesystem::path store = folder.filePath(database_file_name).toStdString();
    save_people_copy(store, people);
    const double loaded = median_ms([&] { load_people_copy(store); });
    bench::print_row({"15b", "local copy of " + n + " people loaded", ms(loaded), "the file's parse (15a)",
                      ms(parsed), format("%.2f", loaded / parsed), "≤ 1 s", yes(loaded <= 1000)});

    PgServer server;
    server.create_database("site");
    server.run_script("site", std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    // Numbers from 0 to count - 1, the same people as in the file, so the sizes can be compared
    // after the fetch. The parameter is passed as text and cast to an integer in the query.
    server.query("site", "INSERT INTO people SELECT 'B' || lpad(i::text, 8, '0'), 'E-' || i, 'Person ' || i "
                         "|| ', Surname', 'person' || i || '@example.org' FROM generate_series(0, $1::int - 1) i",
                 {std::to_string(count)});
    const std::string site = server.connection_string("site", "postgres");
    const StopRequested never = [] { return false; };
    std::optional<People> fetched;
    // A new connection for each run, so connecting is part of the time.
    const double fetch = median_ms([&] {
        const SiteConnection connection = connect_to_site(site, std::chrono::seconds(10), never);
        fetched = fetch_site_people(connection.get(), std::chrono::seconds(30), never);
    });
    // The fetch may come back without a directory, so that is tested before the size is read.
    if (!fetched || fetched->size() != people.size()) {
        throw std::runtime_error("the site gave another directory");
    }
    bench::print_row({"15c", "people of " + n + " fetched from the site", ms(fetch), "the copy's load (15b)",
                      ms(loaded), format("%.2f", fetch / loaded), "≤ 1 s", yes(fetch <= 1000)});

    // Readings stored one after another while the copy is saved, as the
    // reader stores them: the longest insertion against the usual one.
    const auto insertions = [](const std::function<bool()>& going) {
        std::vector<double> times;
        long i = 0;
        do {
            const double start = bench::monotonic_ms();
            insertion({"GUEST", "NAME", "CONTACT", "36.5°C", "NORMAL", "08:00:00", "01-01-2020", "#58ff42"});
            // While going() holds, the counter is not touched; after that it allows the loop to
            // end at the twentieth refusal. With a going() that is false from the start this makes
            // 20 insertions, and beside a save it makes those begun during the save plus the
            // remainder, so the result is never empty.
            times.push_back(bench::monotonic_ms() - start);
        } while (going() || ++i < 20);
        return times;
    };
    const std::vector<double> alone = insertions([] { return false; });
    std::atomic<bool> saving{true};
    double saved = 0;
    // StoreError is caught inside the thread, because an exception that leaves a thread ends the
    // whole process.
    std::thread saver([&] {
        const double start = bench::monotonic_ms();
        try {
            save_people_copy(store, *fetched);
        } catch (const StoreError& error) {
            std::fprintf(stderr, "copy not saved: %s\n", error.what());
        }
        // Written before the flag is cleared and read only after the join, so a plain double is
        // enough.
        saved = bench::monotonic_ms() - start;
        saving = false;
    });
    const std::vector<double> during = insertions([&] { return saving.load(); });
    saver.join();
    const double longest = *std::max_element(during.begin(), during.end());
    bench::print_row({"15d", "reading stored while the copy of " + n + " people is saved (" + ms(saved)
                                 + "), longest",
                      ms(longest), "insertion alone, median", ms(median(alone)),
                      format("%.1f", longest / median(alone)), "≤ 100 ms", yes(longest <= 100)});
    return people;
}

// 15e: a million lookups, half of them of badges nobody has.
void lookups(People people)
{
    // Taken before the directory is moved away below.
    const long count = static_cast<long>(people.size());
    std::vector<std::string> asked;
    for (long i = 0; i < 1'000'000; ++i) {
        // The numbers run over twice the count, and only the lower half exists: with 100,000
        // people, i = 1 asks for 7919, which is found, and i = 13 for 102947, which is not. The
        // large step scatters the lookups instead of walking through the badges in order.
        asked.push_back(badge_of(i * 7919 % (2 * count)));
    }
    const auto per_lookup_ns = [&](const PeopleDirectory& directory) {
        return median_ms([&] {
                   // The hits are counted and tested so that the compiler cannot drop the searches
                   // as unused. The first badge asked, number 0, is in both directories, so a
                   // count of 0 means that the lookup failed.
                   long found = 0;
                   for (const std::string& badge : asked) {
                       found += directory.find(badge).has_value() ? 1 : 0;
                   }
                   if (found == 0) {
                       throw std::runtime_error("no badge found");
                   }
               }, 3)
               * 1e6 / static_cast<double>(asked.size());
    };
    PeopleDirectory large;
    large.replace(std::move(people));
    PeopleDirectory small;
    People thousand;
    for (long i = 0; i < 1000; ++i) {
        thousand.emplace(badge_of(i), PersonIdentity{"E", "N", "C"});
    }
    small.replace(std::move(thousand));
    // Milliseconds for the whole list become nanoseconds for one lookup: 250 ms for a million
    // badges is 250 ns.
    const double among_large = per_lookup_ns(large);
    const double among_small = per_lookup_ns(small);
    bench::print_row({"15e", format("badge looked up among %.0f people", static_cast<double>(count)),
                      format("%.0f ns", among_large), "among 1,000", format("%.0f ns", among_small),
                      format("%.2f", among_large / among_small), "≤ 0.1 ms", yes(among_large <= 100'000)});
}

// 15f, in a console reading the file of 15a.
void badge_to_display(long count, const QTemporaryDir& folder)
{
    for (const char* picture : {"Logo1.ico", "fullF1.jpg"}) {
        QFile::copy(QString(ASSETS_DIR) + "/" + picture, folder.filePath(picture));
    }
    // Written and closed before the console is built. It names the people file that loads left in
    // this folder.
    QFile ini(folder.filePath("kelvaro.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[identity]\npeople=people.csv\n");
    ini.close();
    Console console(english_texts(), 1366);
    console.window().show();
    QApplication::setActiveWindow(&console.window());
    // The people are read while the event loop runs, so the wait goes on until the directory has
    // its full size, for up to 30 seconds. Badges typed earlier could belong to people not yet
    // known.
    if (!QTest::qWaitForWindowActive(&console.window())
        || !QTest::qWaitFor([&] { return console.people().size() == static_cast<std::size_t>(count); }, 30000)) {
        throw std::runtime_error("the console did not read the people file");
    }
    QWindow* window = console.window().windowHandle();
    const auto* shown = console.view().findChild<QLabel*>("photo_ID_value");
    std::vector<double> times;
    for (int i = 0; i < badges; ++i) {
        // Steps through the directory so that each badge belongs to another person than the one
        // before; with 100,000 people these are 0, 3301, 6602 and so on. The same person twice
        // would find the label already right and measure nothing.
        const long person = static_cast<long>(i) * 3301 % count;
        for (const char c : badge_of(person)) {
            QTest::keyClick(window, c);
        }
        const QString expected = QString("E-%1").arg(person);
        const double start = bench::monotonic_ms();
        // The characters of the badge were typed before the clock started, so only the Enter and
        // what follows it are timed.
        QTest::keyClick(window, Qt::Key_Return);
        while (shown->text() != expected) {
            QCoreApplication::processEvents();
        }
        times.push_back(bench::monotonic_ms() - start);
    }
    // As many turns as there were badges, taken after them in the same console.
    const double turn = median_ms([] { QCoreApplication::processEvents(); }, badges);
    const double median_ms_shown = median(times);
    bench::print_row({"15f", format("badge to display, %.0f people", static_cast<double>(count)),
                      ms(median_ms_shown), "one turn of the event loop", ms(turn),
                      format("%.1f", median_ms_shown / turn), "≤ 50 ms", yes(median_ms_shown <= 50)});
}

}  // namespace

int main(int argc, char** argv)
{
    long count = 100'000;
    if (argc == 3 && std::strcmp(argv[1], "--people") == 0) {
        count = std::atol(argv[2]);
        // Hides the option from QApplication, which is given the arguments below. With any other
        // number of arguments the count stays at its default.
        argc = 1;
    }
    // Has to come before the QApplication, which chooses its platform when it is built. A value
    // set by the caller is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    try {
        QTemporaryDir folder;
        bench::print_header();
        // The order is fixed: loads writes the people file, sets the working directory and creates
        // the store, all of which the console of 15f then uses. The lookups take the directory
        // over, so the console reads its own from the file.
        lookups(loads(count, folder));
        badge_to_display(count, folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
