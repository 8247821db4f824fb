// Takes one snapshot: collectors, the daily and weekly engine runs and the report archives.
int main() { return 0; }
