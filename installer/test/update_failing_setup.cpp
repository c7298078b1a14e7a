// A setup that installs nothing and fails, whatever it is asked: what the updater's loop guard must
// stop retrying.
int main() { return 1; }
