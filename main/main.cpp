/*
 * Builds the program, runs its event loop and returns the exit code.
 */
#include "program.h"

int main(int argc, char *argv[])
{
  Program program(argc, argv);
  return program.run();
}
