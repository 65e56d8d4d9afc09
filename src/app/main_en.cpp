/*
 * Runs the console with the English texts and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return run_console(english_texts(), argc, argv);
}
