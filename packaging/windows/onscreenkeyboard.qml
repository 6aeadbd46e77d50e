// Not shown: names the QML modules that Qt's on-screen keyboard is drawn
// with, so that windeployqt puts them beside the program.
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.VirtualKeyboard
import QtQuick.VirtualKeyboard.Settings
import QtQuick.VirtualKeyboard.Styles
import Qt.labs.folderlistmodel

Item {}
