<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QWebEnginePage</name>
    <message>
        <source>Are you sure you want to leave this page? Changes that you made may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ostrivan::ClientCertificateChooser</name>
    <message>
        <source>Select a certificate</source>
        <translation>Zertifikat auswählen</translation>
    </message>
    <message>
        <source>Select a certificate to identify this till to %1.</source>
        <translation>Wählen Sie ein Zertifikat, mit dem sich diese Kasse bei %1 ausweist.</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>Ausgestellt für</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Ausgestellt von</translation>
    </message>
    <message>
        <source>Valid until</source>
        <translation>Gültig bis</translation>
    </message>
    <message>
        <source>%1 (expired)</source>
        <translation>%1 (abgelaufen)</translation>
    </message>
</context>
<context>
    <name>ostrivan::DialogPrinter</name>
    <message>
        <source>The PDF could not be read again for printing.</source>
        <translation>Das PDF konnte zum Drucken nicht erneut gelesen werden.</translation>
    </message>
    <message>
        <source>The pages chosen are not all in the document.</source>
        <translation>Nicht alle gewählten Seiten sind im Dokument enthalten.</translation>
    </message>
    <message>
        <source>The page could not be made ready for printing.</source>
        <translation>Die Seite konnte nicht für den Druck vorbereitet werden.</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
</context>
<context>
    <name>ostrivan::DirectPrinter</name>
    <message>
        <source>The page did not get ready for printing.</source>
        <translation>Die Seite wurde nicht rechtzeitig für den Druck fertig.</translation>
    </message>
    <message>
        <source>This computer has no default printer.</source>
        <translation>Auf diesem Computer ist kein Standarddrucker eingerichtet.</translation>
    </message>
    <message>
        <source>The printer “%1” is not set up on this computer.</source>
        <translation>Der Drucker „%1“ ist auf diesem Computer nicht eingerichtet.</translation>
    </message>
    <message>
        <source>Receipt</source>
        <translation>Beleg</translation>
    </message>
    <message>
        <source>The PDF could not be read again for printing.</source>
        <translation>Das PDF konnte zum Drucken nicht erneut gelesen werden.</translation>
    </message>
    <message>
        <source>The page could not be made ready for printing.</source>
        <translation>Die Seite konnte nicht für den Druck vorbereitet werden.</translation>
    </message>
</context>
<context>
    <name>ostrivan::DownloadRow</name>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>In Ordner anzeigen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1 — failed: %2</source>
        <translation>%1 — fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>%1 — cancelled</source>
        <translation>%1 — abgebrochen</translation>
    </message>
    <message>
        <source>%1 — done</source>
        <translation>%1 — fertig</translation>
    </message>
    <message>
        <source>%1 — saved as %2: it could not be renamed</source>
        <translation>%1 — als %2 gespeichert: Die Datei konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>%1 — could not be saved</source>
        <translation>%1 — konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>No program on this computer opened %1.</source>
        <translation>Kein Programm auf diesem Computer hat %1 geöffnet.</translation>
    </message>
    <message>
        <source>No program on this computer showed the folder of %1.</source>
        <translation>Kein Programm auf diesem Computer hat den Ordner von %1 gezeigt.</translation>
    </message>
</context>
<context>
    <name>ostrivan::DownloadsBar</name>
    <message>
        <source>%1 — not saved: it does not come from the shop&apos;s sites</source>
        <translation>%1 — nicht gespeichert: Die Datei stammt nicht von den Websites des Geschäfts</translation>
    </message>
</context>
<context>
    <name>ostrivan::FindBar</name>
    <message>
        <source>Close find bar</source>
        <translation>Suchleiste schließen</translation>
    </message>
    <message>
        <source>Find in page</source>
        <translation>Auf der Seite suchen</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>Vorheriger Treffer</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>Nächster Treffer</translation>
    </message>
</context>
<context>
    <name>ostrivan::HungPageBar</name>
    <message>
        <source>Wait</source>
        <translation>Warten</translation>
    </message>
    <message>
        <source>This page is not responding. Reload it, or wait for it.</source>
        <translation>Diese Seite reagiert nicht. Laden Sie sie neu oder warten Sie.</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
</context>
<context>
    <name>ostrivan::LoadRetryBar</name>
    <message>
        <source>Stop trying</source>
        <translation>Nicht mehr versuchen</translation>
    </message>
    <message>
        <source>Try now</source>
        <translation>Jetzt versuchen</translation>
    </message>
    <message>
        <source>Send again</source>
        <translation>Erneut senden</translation>
    </message>
    <message>
        <source>The shop&apos;s site is not answering (%1).</source>
        <translation>Die Website des Geschäfts antwortet nicht (%1).</translation>
    </message>
    <message>
        <source>The shop&apos;s site cannot be reached.</source>
        <translation>Die Website des Geschäfts ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The shop&apos;s site did not answer the form that was sent (%1).</source>
        <translation>Die Website des Geschäfts hat auf das gesendete Formular nicht geantwortet (%1).</translation>
    </message>
    <message>
        <source>The form that was sent did not reach the shop&apos;s site.</source>
        <translation>Das gesendete Formular hat die Website des Geschäfts nicht erreicht.</translation>
    </message>
    <message>
        <source>Sending it again may repeat what it does, a payment too.</source>
        <translation>Erneutes Senden kann wiederholen, was es auslöst, auch eine Zahlung.</translation>
    </message>
    <message>
        <source>Trying again now…</source>
        <translation>Neuer Versuch läuft…</translation>
    </message>
    <message numerus="yes">
        <source>Trying again in %n s.</source>
        <translation>
            <numerusform>Neuer Versuch in %n s.</numerusform>
            <numerusform>Neuer Versuch in %n s.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ostrivan::NotificationToast</name>
    <message>
        <source>%1 — from %2</source>
        <translation>%1 — von %2</translation>
    </message>
</context>
<context>
    <name>ostrivan::PageDialogs</name>
    <message>
        <source>%1 says</source>
        <translation>%1 meldet</translation>
    </message>
    <message>
        <source>An embedded page at %1 says</source>
        <translation>Eine eingebettete Seite von %1 meldet</translation>
    </message>
    <message>
        <source>&amp;Prevent this page from creating additional dialogs</source>
        <translation>Diese Seite am Erstellen weiterer &amp;Dialoge hindern</translation>
    </message>
    <message>
        <source>&amp;Prevent embedded pages from creating additional dialogs</source>
        <translation>Eingebettete Seiten am Erstellen weiterer &amp;Dialoge hindern</translation>
    </message>
    <message>
        <source>Reload site?</source>
        <translation>Website neu laden?</translation>
    </message>
    <message>
        <source>Reload %1? Changes that you made may not be saved.</source>
        <translation>%1 neu laden? Vorgenommene Änderungen werden möglicherweise nicht gespeichert.</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Neu laden</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Leave site?</source>
        <translation>Website verlassen?</translation>
    </message>
    <message>
        <source>Leave %1? Changes that you made may not be saved.</source>
        <translation>%1 verlassen? Vorgenommene Änderungen werden möglicherweise nicht gespeichert.</translation>
    </message>
    <message>
        <source>&amp;Leave</source>
        <translation>&amp;Verlassen</translation>
    </message>
    <message>
        <source>&amp;Stay</source>
        <translation>&amp;Bleiben</translation>
    </message>
    <message>
        <source>Confirm Form Resubmission</source>
        <translation>Erneutes Senden des Formulars bestätigen</translation>
    </message>
    <message>
        <source>The page at %1 used information that was entered. Going on may repeat any action taken there, such as a payment.</source>
        <translation>Die Seite unter %1 hat eingegebene Daten verwendet. Wenn Sie fortfahren, kann jede dort ausgeführte Aktion wiederholt werden, zum Beispiel eine Zahlung.</translation>
    </message>
    <message>
        <source>C&amp;ontinue</source>
        <translation>&amp;Fortfahren</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Proxy sign-in</source>
        <translation>Anmeldung am Proxy</translation>
    </message>
    <message>
        <source>%1 asks for a user name and password.</source>
        <translation>%1 fragt nach Benutzername und Passwort.</translation>
    </message>
    <message>
        <source>%1 asks for a user name and password for “%2”.</source>
        <translation>%1 fragt nach Benutzername und Passwort für „%2“.</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
</context>
<context>
    <name>ostrivan::PageFrame</name>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message>
        <source>A print did not come out: %1</source>
        <translation>Ein Druck ist nicht herausgekommen: %1</translation>
    </message>
    <message>
        <source>The printer “%1” is stopped: the print waits there and comes out once the printer is started again.</source>
        <translation>Der Drucker „%1“ ist angehalten: Der Druck wartet dort und kommt heraus, sobald der Drucker wieder gestartet ist.</translation>
    </message>
    <message>
        <source>The page tried to open %1, which is not one of the shop&apos;s sites.</source>
        <translation>Die Seite wollte %1 öffnen, eine Adresse außerhalb der Websites des Geschäfts.</translation>
    </message>
    <message>
        <source>This page ran out of memory.
Press Reload to try again.</source>
        <translation>Dieser Seite ist der Speicher ausgegangen.
Drücken Sie „Neu laden“, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>This page stopped working.
Press Reload to try again.</source>
        <translation>Diese Seite funktioniert nicht mehr.
Drücken Sie „Neu laden“, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>This page stopped working.
Reloading…</source>
        <translation>Diese Seite funktioniert nicht mehr.
Sie wird neu geladen…</translation>
    </message>
    <message>
        <source>%1 is now full screen. Press Esc to exit full screen.</source>
        <translation>%1 wird jetzt im Vollbild angezeigt. Drücken Sie Esc, um das Vollbild zu beenden.</translation>
    </message>
    <message>
        <source>The page stopped working while it showed what a form had sent. So as not to send the form again, the till went to %1 instead.</source>
        <translation>Die Seite reagierte nicht mehr, während sie das Ergebnis eines gesendeten Formulars zeigte. Damit das Formular nicht noch einmal gesendet wird, hat die Kasse stattdessen %1 geöffnet.</translation>
    </message>
    <message>
        <source>No program on this computer opened %1.</source>
        <translation>Kein Programm auf diesem Computer hat %1 geöffnet.</translation>
    </message>
</context>
<context>
    <name>ostrivan::PermissionBroker</name>
    <message>
        <source>show notifications</source>
        <translation>Benachrichtigungen anzeigen</translation>
    </message>
    <message>
        <source>know your location</source>
        <translation>Ihren Standort erfahren</translation>
    </message>
    <message>
        <source>use your microphone</source>
        <translation>Ihr Mikrofon verwenden</translation>
    </message>
    <message>
        <source>use your camera</source>
        <translation>Ihre Kamera verwenden</translation>
    </message>
    <message>
        <source>use your camera and microphone</source>
        <translation>Ihre Kamera und Ihr Mikrofon verwenden</translation>
    </message>
    <message>
        <source>lock your mouse pointer</source>
        <translation>Ihren Mauszeiger sperren</translation>
    </message>
    <message>
        <source>see your screen</source>
        <translation>Ihren Bildschirm sehen</translation>
    </message>
    <message>
        <source>see your screen and hear its sound</source>
        <translation>Ihren Bildschirm sehen und seinen Ton hören</translation>
    </message>
    <message>
        <source>read and change your clipboard</source>
        <translation>Ihre Zwischenablage lesen und ändern</translation>
    </message>
    <message>
        <source>see the fonts installed on this computer</source>
        <translation>die auf diesem Computer installierten Schriften sehen</translation>
    </message>
    <message>
        <source>manage windows on all your displays</source>
        <translation>Fenster auf all Ihren Bildschirmen verwalten</translation>
    </message>
    <message>
        <source>use a feature of this computer</source>
        <translation>eine Funktion dieses Computers verwenden</translation>
    </message>
    <message>
        <source>Permission request</source>
        <translation>Berechtigungsanfrage</translation>
    </message>
    <message>
        <source>%1 wants to %2.</source>
        <translation>%1 möchte %2.</translation>
    </message>
    <message>
        <source>&amp;Allow</source>
        <translation>&amp;Zulassen</translation>
    </message>
    <message>
        <source>&amp;Deny</source>
        <translation>&amp;Ablehnen</translation>
    </message>
</context>
<context>
    <name>ostrivan::PopupWindow</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>ostrivan::PrintSpooler</name>
    <message>
        <source>The page could not be made ready for printing.</source>
        <translation>Die Seite konnte nicht für den Druck vorbereitet werden.</translation>
    </message>
    <message>
        <source>The printer “%1” could not be reached.</source>
        <translation>Der Drucker „%1“ war nicht erreichbar.</translation>
    </message>
    <message>
        <source>The printer “%1” did not take the print.</source>
        <translation>Der Drucker „%1“ hat den Druck nicht angenommen.</translation>
    </message>
</context>
<context>
    <name>ostrivan::SerialChooser</name>
    <message>
        <source>Connect a serial device</source>
        <translation>Serielles Gerät verbinden</translation>
    </message>
    <message>
        <source>%1 wants to connect to a serial port.</source>
        <translation>%1 möchte sich mit einer seriellen Schnittstelle verbinden.</translation>
    </message>
    <message>
        <source>No matching serial port is connected.</source>
        <translation>Keine passende serielle Schnittstelle ist angeschlossen.</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Take back access</source>
        <translation>Zugriff zurücknehmen</translation>
    </message>
    <message>
        <source>%1 (allowed)</source>
        <translation>%1 (zugelassen)</translation>
    </message>
</context>
<context>
    <name>ostrivan::UnchosenCertificateBar</name>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Choose a certificate</source>
        <translation>Zertifikat wählen</translation>
    </message>
    <message>
        <source>Go on without one</source>
        <translation>Ohne Zertifikat fortfahren</translation>
    </message>
    <message>
        <source>No certificate was chosen for %1, so the page waits for it. Reload to choose one, or go on without one.</source>
        <translation>Für %1 wurde kein Zertifikat gewählt, daher wartet die Seite darauf. Laden Sie neu, um eines zu wählen, oder fahren Sie ohne fort.</translation>
    </message>
</context>
<context>
    <name>ostrivan::cupsqueue</name>
    <message>
        <source>This computer has no default printer.</source>
        <translation>Auf diesem Computer ist kein Standarddrucker eingerichtet.</translation>
    </message>
    <message>
        <source>The printer “%1” is not set up on this computer.</source>
        <translation>Der Drucker „%1“ ist auf diesem Computer nicht eingerichtet.</translation>
    </message>
</context>
</TS>
