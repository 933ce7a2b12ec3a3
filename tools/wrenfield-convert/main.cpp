// SPDX-License-Identifier: MIT
#include <cstdio>

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::fputs("wrenfield-convert: not implemented yet\n", stderr);
    return 1;
}
