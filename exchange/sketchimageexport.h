#pragma once

#include <QString>

// The file name of a panel's picture, NAME_SSS_PPP.png: the positions of the scene in the storyboard and of the
// panel in its scene, counted from 1 and padded with zeros to 3 digits.
QString sketchImageName(const QString &name, int scenePosition, int panelPosition);

// Writes the sketch of every panel of the scenes fromScene to toScene (counted from 1) into the folder as PNG
// pictures, drawn objects included when the preferences ask for them, behind a progress dialog whose Cancel stops
// after the current scene. An existing picture is replaced only after the question (Yes, Yes to All, No, No to
// All). Pictures that cannot be saved are skipped and reported once at the end. Returns the pictures written.
int exportSketchImages(const QString &folder, const QString &name, int fromScene, int toScene);
