#pragma once

class PrintLayout;
class QPainter;
class QTextDocument;

// Draws printed page n (from 0) of a layout onto a painter begun on a printer or PDF device whose coordinates start
// at the paper's top-left corner, s device units to a page unit. The page shows the current storyboard's panels
// n x P to n x P + P - 1 (P the layout's panels per page) in the layout's panel slots, then the free texts, fields
// and pictures, then the page number. The frames' documents get their own text back before it returns, so a page
// printed twice is the same; captionDocument only lends its layout to the captions.
void drawPrintPage(QPainter *painter, PrintLayout *layout, QTextDocument *captionDocument, int n, double s);
