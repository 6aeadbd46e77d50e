#include "myapp.h"

int main(int /*argc*/, char *argv[])
{
    static const ostrivan::MyApp app;
    return ostrivan::runApp(app, argv[0]);
}
