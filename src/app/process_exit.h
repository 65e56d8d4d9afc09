#pragma once

// Ends this process at once, every thread included, also a reader still in
// a serial read, so its port is free for the next start. Ends no other process.
[[noreturn]] void end_process_now(int status);
