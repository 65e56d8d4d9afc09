// Another process holding the readings database: opens Mydatabase2.db in the
// working folder, begins a write transaction, says "locked" on standard
// output, keeps the lock for the given number of seconds and commits.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: store_locker SECONDS\n", stderr);
        return 2;
    }
    sqlite3* connection = nullptr;
    if (sqlite3_open("Mydatabase2.db", &connection) != SQLITE_OK ||
        sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "store_locker: %s\n", sqlite3_errmsg(connection));
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[1])));
    const int result = sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
    return result == SQLITE_OK ? 0 : 1;
}
