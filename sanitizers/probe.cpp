// A program with one deliberate fault per kind, built only with VELMORA_SANITIZER_PROBES=ON in a
// sanitizer build. Each fault is harmless without a sanitizer (the program ends with 0), so a
// probe that ends with an error shows that the sanitizer of the build catches that kind of fault
// and makes the process fail, which is what fails a test that runs into it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Reads one byte past the end of a heap block (AddressSanitizer: heap-buffer-overflow).
int heapOverflow(int size) {
    char* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    std::memset(block, 1, static_cast<std::size_t>(size));
    volatile char past = block[size];
    std::free(block);
    return past == 7 ? 1 : 0;
}

// Loses the only pointer to a heap block (LeakSanitizer at exit: detected memory leaks).
int leak(int size) {
    void* volatile block = std::malloc(static_cast<std::size_t>(size));
    std::memset(block, 1, static_cast<std::size_t>(size));
    block = nullptr;
    return 0;
}

// Adds beyond the largest int (UBSan: signed integer overflow).
int signedOverflow(int size) {
    volatile int largest = 2147483647;
    volatile int sum = largest + size;
    return sum == 0 ? 1 : 0;
}

// Two threads write one counter without a lock (ThreadSanitizer: data race).
int dataRace(int size) {
    static int counter = 0;
    auto add = [size] {
        for (int i = 0; i < size * 1000; ++i) counter = counter + 1;
    };
    std::thread first(add);
    std::thread second(add);
    first.join();
    second.join();
    return counter < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    const int size = argc;  // not known to the compiler, so no fault is folded away
    if (kind == "heap-overflow") return heapOverflow(size + 15);
    if (kind == "leak") return leak(size + 15);
    if (kind == "signed-overflow") return signedOverflow(size);
    if (kind == "data-race") return dataRace(size);
    std::fprintf(stderr,
                 "usage: velmora_sanitizer_probe heap-overflow|leak|signed-overflow|data-race\n");
    return 2;
}
