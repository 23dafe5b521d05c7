// placeholder: the probe harness is being written.
int main() { return 0; }
