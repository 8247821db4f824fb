// The desktop program: serves the dashboard on the loopback address and shows it in a window.
int main() { return 0; }
