#pragma once

class PdfView;
class QWidget;

// The keys that turn view's pages in a window without text to type into (the promoted slides
// window): Page Down, Down, Right and Space to the next page, Page Up, Up and Left to the
// previous one, Home and End to the first and last. They are the window's actions, so they need
// no focus; each turn is the user's (PdfView::turnToPage).
void addPagingKeys(QWidget &window, PdfView &view);
