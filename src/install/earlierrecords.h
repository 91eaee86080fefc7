#pragma once

// Versions before the QSettings files of install/installrecords.h kept the same records in a
// store of their own: a folder per key, each with a ".values" file (a JSON object of the key's
// values), the per-user keys below $XDG_CONFIG_HOME, the machine's below
// $CORVALIN_MACHINE_DIR (else /var/lib/corvalin/registry). The profile of each application was
// <config>/tervoxcorval/<application>/<section>/.values, the entry in the list of installed
// programs <machine>/Microsoft/Windows/CurrentVersion/Uninstall/Tervox Games《Corvalin》/.values.

// Moves what such a store holds into the QSettings files, once: every application's profile
// (every value of every section; a value the old store holds replaces the one in the new file,
// as only an earlier version can have written it since) and this game's entry (unless the list
// holds one already: an entry is never updated). What moved is then removed, so no later start
// reads it again, and an earlier version started afterwards writes its own records afresh as on
// a first start. What could not move (the new file cannot be written, the old one cannot be
// removed) stays where it is, and the next start tries again. Silent.
void moveEarlierRecords();
