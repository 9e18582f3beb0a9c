/*
 * Hands the process's arguments to runVellumbry and returns its exit status.
 */
#include "shell/VellumbryApp.h"

int main(int argc, char** argv)
{
    return vellumbry::app::runVellumbry(argc, argv);
}
