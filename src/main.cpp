// Shatterbox: a first-person sandbox shooter in a world of destructible structures.
#include "platform/app/Application.h"

int main(int argc, char** argv) { return Application::Main(argc, argv); }
