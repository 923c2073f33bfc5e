// The program sorvik.
#include "app/app.h"

int main(int argc, char** argv) {
    return appRunFromArgs(argc, argv);
}
