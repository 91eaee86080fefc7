#pragma once

// The per-user installation, made on every launcher start: the install folders and the per-user
// data folder, the default files, the desktop and menu entries, the entry in the machine's list
// of installed programs and its copy in the application profile, and the copy of this
// executable over an older (or unversioned) installed one, followed by the one-time first-start
// step. Runs synchronously, but for that step's notice to the maker, which is answered in the
// event loop; shows nothing, reports nothing: a failed step is skipped.
// Nothing is written through a link: the install root, the install folder and the menu folders
// must be real folders of ours, else what would go into them is skipped (said on the debug
// sink). A running executable whose path the system cannot give skips the whole installation.
// The installed copy's name is the running file's with its control characters made '_'.
void ensureInstalled();
