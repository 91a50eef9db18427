// helper.dll: the DLL of the mods session's Helper mod, a real library the game driver loads from
// the Patch folder, so that an install meets a file Windows will not overwrite.
extern "C" __declspec(dllexport) int helper_version() {
    return 1;
}
