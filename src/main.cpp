/*
 * Passes the command line to kx::Main and returns its result as exit status.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return kx::Main(argc, argv); }
