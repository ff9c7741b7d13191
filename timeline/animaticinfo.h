#pragma once

#include <QSize>
#include <QString>

class QPainter;

// Draws the information labels of an animatic frame, the same for the player and the movie exports: the time
// code centred, the scene time code at the left edge, the panel number at the right edge and the episode code
// left of it, each white on a translucent grey box, in one band along the bottom edge (position 0) or the top
// edge (any other position). The painter must be active on a frame of the given size with the large label font
// set by pixel size; the small labels take 70 % of it. The painter is ended afterwards, its font left small.
void drawAnimaticInfo(QPainter *painter, QSize size, short position, const QString &timeCode,
                      const QString &panelNumber, const QString &episodeCode, const QString &sceneTimeCode,
                      bool showTimeCode, bool showPanelNumber, bool showEpisodeCode, bool showSceneTimeCode);
