// Writes the Town map. Usage: towngen CONTENT_DIR.
int main() { return 0; }
