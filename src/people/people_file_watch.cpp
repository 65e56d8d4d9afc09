/*
 * Polls the people file on a repeating thread and swaps a fresh directory in after each successful
 * parse. The last write time and size remembered from the previous look decide whether there is
 * anything to do.
 */
#include "people/people_file_watch.h"

#include <chrono>
#include <string>

#include "people/people_csv.h"
#include "readings/private_files.h"

namespace {

constexpr std::chrono::seconds look_interval{2};

}  // namespace

PeopleFileWatch::PeopleFileWatch(std::filesystem::path file, PeopleDirectory& directory, std::ostream& log)
    : file_(std::move(file)),
      directory_(directory),
      log_(log),
      thread_("people", look_interval, [this](const std::function<bool()>&) { look(); }, log)
{
}

void PeopleFileWatch::look()
{
    const std::string where = "Kelvaro: people: " + file_.string() + ": ";
    std::error_code error;
    // Taken before the read, so that a change of time or size while reading shows as a new stamp
    // at the next look.
    const Stamp stamp{std::filesystem::last_write_time(file_, error), std::filesystem::file_size(file_, error)};
    if (!error && read_ == stamp) {
        return;
    }
    try {
        if (error) {
            throw PeopleFileError("cannot be opened");
        }
        make_private(file_);
        PeopleFile people = read_people_file(file_);
        std::string line = where + std::to_string(people.people.size()) + " people";
        if (people.bad_rows > 0) {
            line += ", " + std::to_string(people.bad_rows) + " rows skipped (the first is row "
                    + std::to_string(people.first_bad_row) + ")";
        }
        directory_.replace(std::move(people.people));
        read_ = stamp;
        failure_told_ = false;
        log_ << line + "\n" << std::flush;
    } catch (const PeopleFileError& failure) {
        // A file that is there but unusable is read again once it changes;
        // a missing one is looked for again, and told of once.
        read_ = error ? std::nullopt : std::optional(stamp);
        // An empty directory still counts as in use; one already delivered is left alone.
        if (!directory_.in_use()) {
            directory_.replace({});
        }
        // An unusable file gets here once per stamp, as the early return skips it while unchanged.
        // A missing one fails at every look, so the flag holds back the repeats.
        if (!error || !failure_told_) {
            log_ << where + failure.what() + "\n" << std::flush;
        }
        failure_told_ = true;
    }
}
