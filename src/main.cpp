#include <cstdio>

int main() {
    std::puts("kalvoria " KALVORIA_VERSION);
    return 0;
}
