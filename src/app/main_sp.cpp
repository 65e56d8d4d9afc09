/*
 * Runs the console with the Spanish texts and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return run_console(spanish_texts(), argc, argv);
}
