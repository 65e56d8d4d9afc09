#pragma once

// Moves the fuzz target into a fresh folder of its own, in memory where the
// machine offers one, and creates the readings database there; the folder
// goes at exit. Paths given to the target must therefore be absolute.
void enter_temp_store();

// Starts the database afresh once it holds many rows, so a long run does
// not fill the folder.
void keep_temp_store_small(int rows_since_last_call);
