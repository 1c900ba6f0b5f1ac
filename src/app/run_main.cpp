// plotwell-run: the site script without the editor (placeholder until the
// site script lands).
int main() {
    return 0;
}
