// Loaded by the OS layer's tests through osLoadLibrary.
__attribute__((visibility("default"))) int osTestPluginAnswer(int x) {
    return x * 2 + 1;
}
