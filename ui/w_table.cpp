// The table: a multi-column text grid with a row selection and per-row colours.
#include "ui/w_local.h"

#include <cstdlib>
#include <cstring>

// ---- TableSprite ----

TableSprite::TableSprite(LayoutRecord* r)
    : Sprite(r->X(), r->Y(), r->Width(), r->Height()), capacity(r->I32(LR_VALUE326)),
      font(fontFind(r->FontName())) {
    name = "TableSprite";
    if (capacity < 1) capacity = 1;
    if (capacity > TABLE_MAX_LAYOUT_ROWS) {
        uiError("Table row capacity out of range!");
        capacity = TABLE_MAX_LAYOUT_ROWS;
    }
    rowHeight = fontHeightOf(font) + r->I32(LR_VALUE334);
    for (int32_t i = 0; i < 4; ++i) colours[i] = r->Text(LR_TEXT0 + 17 * i);
    states = static_cast<int32_t*>(std::calloc((size_t)capacity, sizeof(int32_t)));
    // With a capacity of 0 the row checks in the other methods refuse every row, so the missing
    // array is not touched.
    if (!states) capacity = 0;
    // Text starts 3 pixels below the top edge, so those are left out: a height of 103 with rows of
    // 20 shows 5 rows.
    visibleRows = rowHeight > 0 ? (r->Height() - 3) / rowHeight : 0;
    if (visibleRows < 0) visibleRows = 0;
    const int32_t wanted = r->I32(LR_VALUE330);
    // The layout may ask for fewer rows than fit, and the sprite then shrinks to them without the
    // gap after the last row. Three rows of 20 with a gap of 4 give 3 * 20 - 4 + 3 = 59 pixels.
    if (wanted > 0 && wanted < visibleRows) {
        visibleRows = wanted;
        ResizeNow(r->Width(), wanted * rowHeight - r->I32(LR_VALUE334) + 3);
    }
    // Column specs: signed maximum length (-1 ends), justification, 16-bit x offset.
    for (int32_t i = 0; i < TABLE_COLUMN_SPECS; ++i) {
        const int32_t at = LR_TEXT224 + 4 * i;
        const int8_t len = (int8_t)r->bytes[at];
        if (len == -1) break;
        if (columnCount >= TABLE_MAX_COLUMNS) continue;
        Column& c = columns[columnCount];
        c.justification = r->bytes[at + 1];
        c.x = r->I16(at + 2);
        // One byte more than the maximum length, for the terminating zero. Negative lengths other
        // than -1 count as 0.
        c.cellSize = (len < 0 ? 0 : len) + 1;
        c.rows = capacity;
        c.cells = static_cast<char*>(std::calloc((size_t)capacity, (size_t)c.cellSize));
        // columnCount is raised after the allocation, so it counts just the columns that have
        // cells.
        if (!c.cells) break;
        ++columnCount;
    }
}

TableSprite::~TableSprite() {
    for (int32_t i = 0; i < columnCount; ++i) std::free(columns[i].cells);
    std::free(states);
    wFreeClip(&clip);
}

bool TableSprite::RowVisible(int32_t row) const {
    return row >= firstVisible && row < firstVisible + visibleRows;
}

void TableSprite::Draw() {
    if (!font) return;
    const Rect& r = GetRect();
    SpriteClip clipScope(&clip, r);
    FontColourScope scope(font);
    const char* previous = nullptr;
    int32_t y = r.y0 + 3;
    for (int32_t row = firstVisible; row < usedRows && row < firstVisible + visibleRows;
         ++row, y += rowHeight) {
        const int32_t s = row < capacity && states ? states[row] : 0;
        // A selected row holds the bitwise complement of its state, which is negative for states
        // from 0 up, and is drawn in colours[2]. States 0 to 3 pick their own colour; a higher
        // state or an empty name keeps the colour set last.
        const char* c = s < 0 ? colours[2] : (s < 4 ? colours[s] : nullptr);
        if (c && *c && c != previous) {
            fontSetColor(c);
            previous = c;
        }
        for (int32_t k = 0; k < columnCount; ++k) {
            const Column& col = columns[k];
            if (!col.cells || row >= col.rows) continue;
            const char* text = col.cells + (size_t)row * col.cellSize;
            if (!*text) continue;
            const int32_t w = fontTextWidthOf(font, text);
            int32_t x;
            // The column's x is the left edge, right edge or centre of the text. With x 100 and a
            // text 40 wide, drawing starts at 100, 60 or 80 from the sprite's edge.
            switch (col.justification) {
            case JUSTIFY_LEFT: x = r.x0 + col.x; break;
            case JUSTIFY_RIGHT: x = r.x0 + col.x - w; break;
            case JUSTIFY_CENTRE: x = r.x0 + col.x - w / 2; break;
            default: uiError("justify type out of bounds!"); continue;
            }
            uiDrawText(UiPoint{x, y}, text);
        }
    }
}

// ---- Table ----

Table::Table(LayoutRecord* r) : Scroller(r), selectable(r->I32(LR_VALUE342) != 0 ? 1 : 0) {
    sprite = new (std::nothrow) TableSprite(r);
}

// Ticks drive the scrolling in HandleEvent while a drag is held beyond the top or bottom row.
void Table::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    RequestTicks();
}

// The range goes first because the group checks a position against its range. After rows are
// added, the new position could be refused under the old one.
void Table::TellGroup() {
    int32_t mn = 0, mx = 0;
    GetRange(&mn, &mx);
    TellRange(mn, mx);
    TellPosition(GetPosition());
}

// Hands out the cell for the caller to write into, at most GetCellSize bytes with the terminator.
// Asking is enough to count the row as used: row 7 raises usedRows to at least 8. The pointer dies
// with the next successful call of SetRowCount, which frees the cells.
char* Table::GetCellBuffer(int32_t column, int32_t row) {
    if (!sprite) return nullptr;
    TableSprite* s = Grid();
    if (column < 0 || column >= s->columnCount || row < 0 || row >= s->capacity) return nullptr;
    TableSprite::Column& c = s->columns[column];
    if (!c.cells || row >= c.rows) return nullptr;
    if (s->usedRows < row + 1) s->usedRows = row + 1;
    if (s->RowVisible(row)) s->MarkDirty();
    TellGroup();
    return c.cells + (size_t)row * c.cellSize;
}

int32_t Table::GetCellSize(int32_t column, int32_t row) const {
    if (!sprite) return 0;
    const TableSprite* s = Grid();
    if (column < 0 || column >= s->columnCount || row < 0 || row >= s->capacity) return 0;
    return s->columns[column].cells ? s->columns[column].cellSize : 0;
}

void Table::SetRowState(int32_t row, int32_t state) {
    if (!sprite) return;
    TableSprite* s = Grid();
    if (row < 0 || row >= s->capacity || !s->states) return;
    s->states[row] = state;
    if (s->RowVisible(row)) s->MarkDirty();
}

bool Table::AddColumn(int32_t maxLength, int32_t x, int32_t justification) {
    if (!sprite) return false;
    TableSprite* s = Grid();
    if (s->columnCount >= TABLE_MAX_COLUMNS || maxLength < 0) return false;
    TableSprite::Column c{justification, x, maxLength + 1, s->capacity, nullptr};
    c.cells = static_cast<char*>(std::calloc((size_t)s->capacity, (size_t)c.cellSize));
    if (!c.cells) return false;
    // The column enters the array after its cells exist, so a failed allocation leaves the table
    // unchanged.
    s->columns[s->columnCount++] = c;
    s->MarkDirty();
    return true;
}

int32_t Table::GetColumnCount() const {
    return sprite ? Grid()->columnCount : 0;
}

// Resizes the table and throws away the cell text, while row states are carried over as far as
// they fit. A count below 1 is ignored.
void Table::SetRowCount(int32_t n) {
    if (!sprite || n < 1) return;
    TableSprite* s = Grid();
    bool failed = false;
    for (int32_t i = 0; i < s->columnCount; ++i) {
        TableSprite::Column& c = s->columns[i];
        std::free(c.cells);
        c.cells = failed ? nullptr : static_cast<char*>(std::calloc((size_t)n, (size_t)c.cellSize));
        c.rows = c.cells ? n : 0;
        if (!c.cells) failed = true;
    }
    int32_t* states = static_cast<int32_t*>(std::calloc((size_t)n, sizeof(int32_t)));
    // The columns succeed or fail together. After a failure they lose their cells and the table
    // falls back to a single row, so GetCellBuffer returns null until a later call succeeds.
    if (failed || !states) {
        for (int32_t i = 0; i < s->columnCount; ++i) {
            std::free(s->columns[i].cells);
            s->columns[i].cells = nullptr;
            s->columns[i].rows = 0;
        }
        std::free(states);
        states = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
        n = 1;
    }
    if (states && s->states) {
        // Copies the smaller of the two counts; rows that are new keep the zero from calloc.
        const int32_t keep = n < s->capacity ? n : s->capacity;
        std::memcpy(states, s->states, (size_t)keep * sizeof(int32_t));
    }
    std::free(s->states);
    s->states = states;
    s->capacity = states ? n : 0;
    if (s->usedRows > s->capacity) s->usedRows = s->capacity;
    // A selection in rows that are gone is forgotten.
    if (selection >= s->capacity) selection = -1;
    s->firstVisible = 0;
    s->MarkDirty();
    TellGroup();
}

void Table::SetUsedRows(int32_t n) {
    if (!sprite) return;
    TableSprite* s = Grid();
    if (n < 0 || n > s->capacity || n == s->usedRows) return;
    s->usedRows = n;
    // When the view would run past the new end, it moves up to show the last full page. With 10
    // visible rows starting at 20, a cut to 15 used rows moves the top to 5.
    if (n < s->firstVisible + s->visibleRows) {
        const int32_t top = n - s->visibleRows;
        s->firstVisible = top > 0 ? top : 0;
    }
    s->MarkDirty();
    TellGroup();
}

void Table::SetSelection(int32_t n) {
    if (!selectable) {
        uiError("SetSelection on unselectable Table!");
        return;
    }
    if (!sprite) return;
    TableSprite* s = Grid();
    if (n < 0 || n >= s->usedRows || n >= s->capacity || !s->states) {
        uiError("Table::SetSelection out of range!");
        return;
    }
    if (n == selection) return;
    // Complementing twice restores the number, so the old row gets its own state back: state 1
    // becomes -2 while selected and 1 again afterwards.
    if (selection >= 0 && selection < s->capacity) s->states[selection] = ~s->states[selection];
    s->states[n] = ~s->states[n];
    selection = n;
    // A hidden row is brought to the top, unless that would leave empty space below. With 30 used
    // and 10 visible rows, selecting hidden row 15 puts 15 on top, while row 25 puts 20 there.
    if (!s->RowVisible(n)) {
        s->firstVisible = n;
        if (s->usedRows - n < s->visibleRows) {
            const int32_t top = s->usedRows - s->visibleRows;
            s->firstVisible = top > 0 ? top : 0;
        }
    }
    s->MarkDirty();
    TellGroup();
}

int32_t Table::GetValue(int32_t* out) {
    int32_t v = 0;
    if (selectable)
        v = selection;
    else
        uiError("Table::GetValue on unselectable Table!");
    if (out) *out = v;
    return v;
}

void Table::SetPosition(int32_t n) {
    if (!sprite) return;
    TableSprite* s = Grid();
    const int32_t top = s->usedRows - s->visibleRows;
    // top is negative when the rows do not fill the view, so the test against 0 has to come
    // second. With 5 used and 10 visible rows, top is -5 and the result 0.
    if (n > top) n = top;
    if (n < 0) n = 0;
    s->firstVisible = n;
    s->MarkDirty();
}

void Table::ScrollBy(int32_t d) {
    SetPosition(GetPosition() + d);
}

// The table derives its range from its rows in GetRange, so a range given from outside is reported
// and dropped.
void Table::SetScrollRange(int32_t, int32_t) {
    uiError("Table::SetScrollRange ??");
}

int32_t Table::GetPosition() {
    return sprite ? Grid()->firstVisible : 0;
}

// The upper end is the highest first row that still fills the view: 30 used and 10 visible rows
// give 0..20.
void Table::GetRange(int32_t* mn, int32_t* mx) {
    int32_t top = sprite ? Grid()->usedRows - Grid()->visibleRows : 0;
    if (mn) *mn = 0;
    if (mx) *mx = top > 0 ? top : 0;
}

bool Table::InRange(int32_t) {
    uiError("within range");
    return false;
}

int32_t Table::HandleEvent(UiEvent* e) {
    if (!selectable || !sprite) return UI_NOT_HANDLED;
    TableSprite* s = Grid();
    switch (e->Type()) {
    case UI_EVENT_MOUSE: {
        const int32_t flags = e->Flags();
        if (flags & UI_MOUSE_LEFT_DOWN) dragging = 1;
        if (flags & UI_MOUSE_LEFT_UP) {
            // The selection has already followed the pointer during the drag. The action waits for
            // the release and is left out if the pointer is no longer over the table.
            if (dragging && wPointerOver(this, e->X(), e->Y())) {
                TellGroup();
                FireAction(ACT_LIST_SELECTED, selection);
            }
            dragging = 0;
        }
        if (dragging) {
            const int32_t row =
                wRowUnder(e->Y(), s->GetRect().y0 + 3, s->rowHeight, s->visibleRows, &zone);
            int32_t line = s->firstVisible + row;
            // Pointing below the last used row selects that row. In an empty table line becomes -1
            // and nothing is selected.
            if (line > s->usedRows - 1) line = s->usedRows - 1;
            if (line >= 0 && line != selection) SetSelection(line);
        }
        return UI_HANDLED;
    }
    case UI_EVENT_TICK: {
        if (!hasFocus) return UI_NOT_HANDLED;
        if (!dragging) {
            zone = 0;
            return UI_NOT_HANDLED;
        }
        bool moved = false;
        if (zone == 1) {
            // The view moves before the selection does, so the row is already visible and
            // SetSelection does not shift the view itself.
            if (s->firstVisible > 0) --s->firstVisible, moved = true;
            if (s->usedRows > 0) SetSelection(s->firstVisible);
        } else if (zone == 2) {
            // Scrolling stops once the last used row is in view, and the selection is kept within
            // the used rows below.
            if (s->firstVisible + s->visibleRows < s->usedRows) ++s->firstVisible, moved = true;
            if (s->usedRows > s->visibleRows) {
                int32_t bottom = s->firstVisible + s->visibleRows - 1;
                if (bottom > s->usedRows - 1) bottom = s->usedRows - 1;
                SetSelection(bottom);
            }
        }
        // SetSelection returns early for an unchanged row, so the new position is sent here. The
        // range has not changed and need not be sent again.
        if (moved) {
            s->MarkDirty();
            TellPosition(s->firstVisible);
        }
        return UI_NOT_HANDLED;
    }
    default: return UI_NOT_HANDLED;
    }
}
