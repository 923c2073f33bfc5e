// Binding of option-record fields to widgets by tables of {offset, widget name, type}.
#include "screens/options/options_bind.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "core/core_options.h"
#include "core/core_text.h"
#include "ui/ui.h"

// The text rows carry the size of their field, terminator included.
const WidgetBinding g_bindSoundOptions[] = {{79, "sliMasterSound", BIND_INT_VALUE},
                                            {51, "sliOurEngine", BIND_INT_VALUE},
                                            {59, "sliOppEngines", BIND_INT_VALUE},
                                            {55, "sliOurSkid", BIND_INT_VALUE},
                                            {63, "sliCrash", BIND_INT_VALUE},
                                            {67, "sliSFX", BIND_INT_VALUE},
                                            {83, "sliSpeech", BIND_INT_VALUE},
                                            {75, "numNOppEngines", BIND_INT_TEXT},
                                            {75, "spnNOppEngines", BIND_INT_VALUE},
                                            {95, "sclSpotLevel", BIND_INT_VALUE},
                                            {0, nullptr, BIND_END}};
// Four fields appear twice, once for a spinner by value and once for a number label by text, so
// one load shows the same field in both. Offset 31, for example, fills spnFrameRateMin and
// numFrameRateMin.
const WidgetBinding g_bindGraphicsOptions[] = {{31, "spnFrameRateMin", BIND_INT_VALUE},
                                               {35, "spnFrameRateMax", BIND_INT_VALUE},
                                               {39, "spnCarsAhead", BIND_INT_VALUE},
                                               {43, "spnCarsBehind", BIND_INT_VALUE},
                                               {31, "numFrameRateMin", BIND_INT_TEXT},
                                               {35, "numFrameRateMax", BIND_INT_TEXT},
                                               {39, "numCarsAhead", BIND_INT_TEXT},
                                               {43, "numCarsBehind", BIND_INT_TEXT},
                                               {242, "sliDrawAhead", BIND_INT_VALUE},
                                               {250, "spnReplayBuff", BIND_INT_VALUE},
                                               {0, nullptr, BIND_END}};
// Row order matters here: CControlsSimWindow::Action picks a row by number, and the controls tab's
// action table numbers the three check boxes in this order.
const WidgetBinding g_bindControlsOptions[] = {{19, "chkShiftHelp", BIND_INT_VALUE},
                                               {23, "chkBrakeHelp", BIND_INT_VALUE},
                                               {230, "chkForceFB", BIND_INT_VALUE},
                                               {0, nullptr, BIND_END}};
const WidgetBinding g_bindWeekendMulti[] = {{234, "chkAllowAI", BIND_INT_VALUE},
                                            {238, "chkFixedSetup", BIND_INT_VALUE},
                                            {0, nullptr, BIND_END}};
// One table serves both race set-up screens.
const WidgetBinding g_bindRaceSetup[] = {{4, "spnRacelength", BIND_INT_VALUE},
                                         {21, "spnNumOpps", BIND_INT_VALUE},
                                         {0, "spnOppStrength", BIND_INT_VALUE},
                                         {8, "chkPaceLap", BIND_INT_VALUE},
                                         {33, "chkYellows", BIND_INT_VALUE},
                                         {37, "chkDoubleFile", BIND_INT_VALUE},
                                         {29, "chkBreakdown", BIND_INT_VALUE},
                                         {70, "chkHalfTime", BIND_INT_VALUE},
                                         {0, nullptr, BIND_END}};
// The text sizes match the spacing of the fields: Password starts at 163 and takes 13 bytes, so
// txtUserID starts at 176, and 13 more lead to txtCarChoice at 189. A size larger than the field
// would let a store run into the next one.
const WidgetBinding g_bindMultiplayer[] = {
    {155, "spnLatency", BIND_INT_VALUE},   {159, "spnMaxPlayers", BIND_INT_VALUE},
    {163, "Password", BIND_TEXT, 13},      {176, "txtUserID", BIND_TEXT, 13},
    {189, "txtCarChoice", BIND_TEXT, 13},  {294, "txtTrkChoice", BIND_TEXT, 17},
    {266, "txtPassword", BIND_TEXT, 12},   {262, "chkSvPassword", BIND_INT_VALUE},
    {286, "chkShowUsers", BIND_INT_VALUE}, {0, nullptr, BIND_END}};
// This is the field of g_bindMultiplayer's Password row, with the same offset and size, under
// another widget name.
const WidgetBinding g_bindRaceBrowser[] = {{163, "HostPassword", BIND_TEXT, 13},
                                           {0, nullptr, BIND_END}};

namespace {

// Fields lie at byte offsets such as 51 or 79 that are not multiples of four, so the value is
// copied out bytewise instead of being read through an int32_t pointer.
int32_t readInt(const void* field) {
    int32_t v;
    memcpy(&v, field, sizeof v);
    return v;
}

// The counterpart of readInt, with the same freedom from alignment. It overwrites four bytes, so
// it must not be used on the one-byte detail fields.
void writeInt(void* field, int32_t v) {
    memcpy(field, &v, sizeof v);
}

// The size of a text row's field: the row's own, else the text fields of the options
// record by their offsets.
int32_t textFieldSize(const WidgetBinding* row) {
    // A size in the row wins over the lookup by offset, which makes sense for rows that address a
    // GameOptions record and leave their size at 0.
    if (row->size > 0) return row->size;
    switch (row->offset) {
    case offsetof(GameOptions, onlinePassword): return 12;
    case offsetof(GameOptions, trackChoice): return 17;
    case offsetof(GameOptions, rasterName): return 20;
    default: return 13;
    }
}

} // namespace

// Turns a field into display text without changing it. Types that have no text form, such as the
// value types, leave an empty string.
void widgetBindFormat(char* out, const void* field, int32_t type) {
    out[0] = 0;
    switch (type) {
    case BIND_DETAIL_TEXT: {
        uint8_t v = *static_cast<const uint8_t*>(field);
        // Bit 8 is tested before the level in the low three bits, so a byte of 9 gives message 573
        // although its level is 1. Without that bit, 1 gives 574, 2 gives 575, and 0 or 3 to 7
        // give 576.
        int message = (v & 8) ? 573 : (v & 7) == 1 ? 574 : (v & 7) == 2 ? 575 : 576;
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands. Longer text is cut to 31 characters.
        snprintf(out, BIND_TEXT_SIZE, "%s", msgText(message));
        break;
    }
    case BIND_YESNO_TEXT:
        snprintf(out, BIND_TEXT_SIZE, "%s", msgText(readInt(field) != 0 ? 577 : 578));
        break;
    case BIND_INT_TEXT: snprintf(out, BIND_TEXT_SIZE, "%d", readInt(field)); break;
    case BIND_TEXT: {
        const char* text = static_cast<const char*>(field);
        // At most 31 bytes are taken, which leaves room in out for the terminator written below
        // even when the field holds none in that span.
        size_t n = strnlen(text, BIND_TEXT_SIZE - 1);
        memcpy(out, text, n);
        out[n] = 0;
        break;
    }
    default: break;
    }
}

// Moves one field into one widget. The two value types go through SetValue; other types are
// formatted as text first.
void widgetBindApply(Widget* widget, const void* field, int32_t type) {
    if (type == BIND_INT_VALUE) {
        widget->SetValue(readInt(field));
    } else if (type == BIND_DETAIL_VALUE) {
        // A detail field is a single byte, so it is read as one and not through readInt, which
        // would mix in the three bytes after it.
        uint8_t v = *static_cast<const uint8_t*>(field);
        // The automatic bit shows as 3 whatever the level, so 9 gives 3. A level of 3 to 7 without
        // that bit leaves the widget as it was.
        if (v & 8)
            widget->SetValue(3);
        else if ((v & 7) <= 2)
            widget->SetValue(v & 7);
    } else {
        char text[BIND_TEXT_SIZE];
        widgetBindFormat(text, field, type);
        widget->SetText(text);
    }
}

// The reverse of widgetBindApply for one row. The offset is added in bytes, so the record must be
// of the layout the table was written for.
void widgetBindStore(Widget* widget, void* record, const WidgetBinding* row) {
    uint8_t* field = static_cast<uint8_t*>(record) + row->offset;
    if (row->type == BIND_INT_VALUE) {
        int32_t v = 0;
        widget->GetValue(&v);
        writeInt(field, v);
        return;
    }
    if (row->type == BIND_DETAIL_VALUE) {
        // A detail byte: the widget's 0 to 2 are levels, 3 is automatic.
        int32_t v = 0;
        // Automatic is stored as 9, which is bit 8 plus level 1, and widgetBindApply turns it back
        // into 3. One byte is written, so the neighbouring fields keep their values.
        widget->GetValue(&v);
        *field = v == 3 ? 9 : (uint8_t)(v & 7);
        return;
    }
    const char* text = widget->GetText();
    // A widget without text counts as empty: a text field is then cleared, while a number field
    // keeps its old value.
    if (!text) text = "";
    switch (row->type) {
    case BIND_DETAIL_TEXT:
        *field = strcasecmp(text, msgText(574)) == 0   ? 1
                 : strcasecmp(text, msgText(573)) == 0 ? 9
                 : strcasecmp(text, msgText(575)) == 0 ? 2
                                                       : 0;
        break;
    case BIND_YESNO_TEXT: writeInt(field, strcasecmp(text, msgText(574)) == 0 ? 1 : 0); break;
    case BIND_INT_TEXT: {
        char* end = nullptr;
        long v = strtol(text, &end, 10);
        // When strtol finds no number, end stays at the start and the field is left alone. Text
        // such as "12abc" stores 12.
        if (end != text) writeInt(field, (int32_t)v);
        break;
    }
    case BIND_TEXT: {
        int32_t size = textFieldSize(row);
        // One byte is held back for the terminator: a 13-byte field takes up to 12 characters, and
        // the 0 lands at field[12] at the latest.
        size_t n = strnlen(text, (size_t)size - 1);
        memcpy(field, text, n);
        field[n] = 0;
        break;
    }
    default: field[0] = 0; break;
    }
}

// Hands the workspace through as the context of a lambda that captures nothing, which is what lets
// the lambda convert to the plain function pointer widgetBindLoadFrom takes.
void widgetBindLoad(const void* record, Workspace* workspace, const WidgetBinding* table) {
    widgetBindLoadFrom(
        record,
        [](void* ws, const char* name) {
            // With no workspace each lookup fails, so the rows are logged as missing and nothing
            // is loaded.
            return ws ? static_cast<Workspace*>(ws)->FindWidget(name) : nullptr;
        },
        workspace, table);
}

void widgetBindLoadFrom(const void* record, Widget* (*find)(void* context, const char* name),
                        void* context, const WidgetBinding* table) {
    // The loop stops on the row's type, not on a null name, so a table must end in a BIND_END row.
    // A widget that is not found is logged and the remaining rows are still loaded.
    for (const WidgetBinding* row = table; row->type != BIND_END; ++row) {
        Widget* widget = find(context, row->widget);
        if (widget)
            widgetBindApply(widget, static_cast<const uint8_t*>(record) + row->offset, row->type);
        else
            DebugPrintf("Missing widget %s\n", row->widget);
    }
}
