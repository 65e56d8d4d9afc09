#pragma once

// At start-up, before anything is written: every file and folder the
// console creates from now on is its user's alone; the store and its -wal
// and -shm, kelvaro.ini, data_log and the workbooks in it, as an earlier
// version may have left them, become so too; and workbooks left unfinished
// by a run cut short go.
void make_working_folder_private();
