/*
 * Builds only where the installed public header can be found and compiled.
 */
#include <zkQuorExternal.h>

int main()
{
    return 0;
}
