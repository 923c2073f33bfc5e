// The named setups of the track's folder: the list of them, loading, saving and deleting by
// name, the race and qualifying choices, and the setup's text export into "EXPORTS".
#include "screens/setup/setup_local.h"

#include <ctype.h>
#include <stdio.h>
#include <strings.h>

#include <algorithm>

namespace {

// Turns picks, typed names and buttons for named setups into loads, saves, deletes and choices.
// BuildList reads the track folder into the sorted m_names, and FillLists copies m_names into the
// three lists, so it has to run second. The row numbers that reach NamedSetupAction are positions
// in m_names, moved by one in the race and qualifying lists, whose row 0 is this text. Saving a
// new name, the save button and a confirmed delete bring list and widgets up to date by running
// both again.
const char kNone[] = "<none>";

// The format must hold exactly one %s. Text beyond 159 characters is cut by snprintf.
void message(const char* format, const char* name) {
    char text[160];
    snprintf(text, sizeof text, format, name);
    g_screenBoxes.error(text);
}

// The ok/cancel question; true on ok. Any other answer is a fault of the dialog.
bool confirm(const char* format, const char* name) {
    char text[160];
    snprintf(text, sizeof text, format, name);
    const int32_t answer = g_screenBoxes.okCancel(text);
    if (answer == DLG_OK) return true;
    // Any answer but ok ends in false, so an unexpected one never overwrites or deletes a file.
    if (answer != DLG_CANCEL) _Error("%s\n", "Shouldn't be here.");
    return false;
}

bool writeExport(file_tag* f, void*) {
    return setupExportText(f);
}

// Lives outside the window, so the name of one export is still here when the box is opened for the
// next.
char s_exportName[FILE_BOX_NAME_SIZE] = "";

} // namespace

void CSetupSimWindow::BuildList() {
    // Taken before the track folder is entered, and only while still empty; Unload goes back to
    // this directory.
    if (!m_savedDir[0]) libfileGetDir(m_savedDir);
    m_names.clear();
    if (!trackChDirLinked()) return;
    char found[VX_MAX_PATH];
    if (!libfileFindFirst(found, "*.stg")) {
        DebugPrintf("No setups in current directory.\n");
        return;
    }
    do {
        char name[SETUP_NAME_BYTES + 1];
        size_t n = 0;
        // Cut at the first dot or after eight characters, so "FASTCAR12.STG" becomes "Fastcar1".
        for (; found[n] && found[n] != '.' && n < 8; ++n)
            name[n] = (char)(n == 0 ? toupper((unsigned char)found[n])
                                    : tolower((unsigned char)found[n]));
        name[n] = 0;
        // In a do-while, continue goes on to the libfileFindNext test, so a name that begins with
        // a dot is skipped without ending the scan.
        if (!n) continue;
        auto at = std::lower_bound(m_names.begin(), m_names.end(), name,
                                   [](const std::string& a, const char* b) {
                                       return strcasecmp(a.c_str(), b) < 0;
                                   });
        // Two long file names can shorten to the same eight characters; only the first found is
        // kept.
        if (at == m_names.end() || strcasecmp(at->c_str(), name) != 0) m_names.insert(at, name);
    } while (libfileFindNext(found));
}

void CSetupSimWindow::FillLists() {
    // While the count is above zero Action returns at once, so filling the widgets is not taken
    // for a choice by the player.
    ++m_suppress;
    ScrollList* current = static_cast<ScrollList*>(m_pCurrentList);
    ScrollList* race = static_cast<ScrollList*>(m_pRaceList);
    ScrollList* qual = static_cast<ScrollList*>(m_pQualList);
    current->Clear();
    race->Clear();
    qual->Clear();
    // The extra first row puts m_names[i] at row i + 1 of these two lists; the current list has no
    // such shift.
    race->AddString(kNone);
    qual->AddString(kNone);
    for (const std::string& n : m_names) {
        current->AddString(n.c_str());
        race->AddString(n.c_str());
        qual->AddString(n.c_str());
    }
    m_pCurrent->SetText(setupName());
    char chosen[SETUP_NAME_BYTES + 8];
    setupRaceName(chosen);
    m_pRace->SetText(strcasecmp(chosen, "default") == 0 ? kNone : chosen);
    setupQualName(chosen);
    m_pQual->SetText(strcasecmp(chosen, "default") == 0 ? kNone : chosen);
    --m_suppress;
}

// The named setups, the choices and the export (the action rows from SU_CURRENT_ROW on).
void CSetupSimWindow::NamedSetupAction(int32_t which, Widget* widget, int32_t value) {
    const int32_t count = (int32_t)m_names.size();
    // Gives the position in m_names, blind to case, or -1 when the name is not listed.
    auto listed = [&](const char* typed) {
        for (int32_t i = 0; i < count; ++i)
            if (strcasecmp(m_names[(size_t)i].c_str(), typed) == 0) return i;
        return -1;
    };
    switch (which) {
    case SU_CURRENT_ROW: {
        if (value < 0 || value >= count) break;
        const char* name = m_names[(size_t)value].c_str();
        if (setupLoad(name)) {
            ShowAll();
            m_pCurrent->SetText(name);
        } else {
            message("Couldn't load %s.", name);
        }
        break;
    }
    case SU_CURRENT_NAME: {
        const std::string typed = widget ? widget->GetText() : "";
        const int32_t row = listed(typed.c_str());
        // A listed name is loaded, as if its row had been picked; the file is not written.
        if (row >= 0) {
            const std::string name = m_names[(size_t)row];
            if (setupLoad(name.c_str()))
                ShowAll();
            else
                message("Couldn't load %s.", name.c_str());
            m_pCurrent->SetText(name.c_str());
            break;
        }
        // A new name: a plain base name saved in the track's folder, nothing else.
        char name[16];
        if (!setupTypedName(typed.c_str(), name, sizeof name)) {
            if (!typed.empty()) message("Couldn't save %s.", typed.c_str());
            m_pCurrent->SetText(setupName());
            break;
        }
        // Set before saving, because FillLists fills the field from setupName().
        setupNameSet(name);
        if (setupSave(name)) {
            BuildList();
            FillLists();
        } else {
            message("Couldn't save %s.", name);
        }
        break;
    }
    case SU_SAVE: {
        const std::string name = setupName();
        // The question comes only when a file would be replaced; cancel leaves before anything is
        // written.
        if (setupExists(name.c_str()) && !confirm("OK to overwrite %s?", name.c_str())) break;
        if (setupSave(name.c_str()))
            message("Saved %s.", name.c_str());
        else
            message("Couldn't save %s.", name.c_str());
        // Done after a failure too, so the lists follow what the folder really holds.
        BuildList();
        FillLists();
        break;
    }
    case SU_DELETE: {
        const std::string name = setupName();
        if (!setupExists(name.c_str())) break;
        if (!confirm("OK to delete %s?", name.c_str())) break;
        if (setupDelete(name.c_str()))
            message("Deleted %s.", name.c_str());
        else
            message("Couldn't delete %s.", name.c_str());
        BuildList();
        FillLists();
        break;
    }
    case SU_RACE_ROW:
    case SU_QUAL_ROW: {
        bool (*set)(const char*) = which == SU_RACE_ROW ? setupSetRaceName : setupSetQualName;
        Widget* field = which == SU_RACE_ROW ? m_pRace : m_pQual;
        // Row 3 means m_names[2]. Row 0, or a row outside the list, clears the choice by passing
        // null.
        if (value >= 1 && value <= count) {
            set(m_names[(size_t)value - 1].c_str());
            field->SetText(m_names[(size_t)value - 1].c_str());
        } else {
            set(nullptr);
            field->SetText(kNone);
        }
        break;
    }
    case SU_RACE_NAME:
    case SU_QUAL_NAME: {
        bool (*set)(const char*) = which == SU_RACE_NAME ? setupSetRaceName : setupSetQualName;
        Widget* field = which == SU_RACE_NAME ? m_pRace : m_pQual;
        // Text that matches no listed name clears the choice; a match is written back in the
        // list's own spelling.
        const int32_t row = listed(widget ? widget->GetText() : "");
        if (row >= 0) {
            set(m_names[(size_t)row].c_str());
            field->SetText(m_names[(size_t)row].c_str());
        } else {
            set(nullptr);
            field->SetText(kNone);
        }
        break;
    }
    case SU_EXPORT: {
        // Entered before the box opens and again before writing, so the file goes to EXPORTS even
        // if the current directory changed in between.
        if (!exportsDirEnter()) {
            g_screenBoxes.error("Cannot locate EXPORTS directory!");
            break;
        }
        if (g_screenFileBoxes.save(nullptr, "TXT", s_exportName, sizeof s_exportName) != DLG_OK) {
            g_screenBoxes.error("Aborted EXPORT");
            break;
        }
        // Through a temporary file: a failed export leaves an older file of the name whole.
        if (!exportsDirEnter() || !libfileSave(s_exportName, writeExport, nullptr, false)) {
            _Error("Couldn't export\n");
            message("Failed to export %s", s_exportName);
        } else {
            message("Exported %s", s_exportName);
        }
        break;
    }
    default: break;
    }
}
