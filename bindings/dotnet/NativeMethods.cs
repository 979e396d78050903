// The C declarations of modelinfo_c.h for .NET and Mono: one DllImport per
// function, the error structure with its C layout. The library is named
// "modelinfo_c": modelinfo_c.dll on Windows; on Linux Mono maps the name to
// libmodelinfo_c.so.0 by Modelinfo.dll.config, and .NET by the resolver
// below, so the runtime package alone is enough (libmodelinfo_c.so, the
// unversioned link, comes with the development package only).
using System;
using System.Runtime.InteropServices;

namespace Modelinfo
{
    /// <summary>modelinfo_error: 512 bytes, fields at 0, 4, 8, 16 and 20.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeError
    {
        public const int TextSize = 492;

        public int Status;
        public int JsonId;
        public ulong Byte;
        public int HResult;

        [MarshalAs(UnmanagedType.ByValArray, SizeConst = TextSize)]
        public byte[] Text;
    }

    internal static class NativeMethods
    {
        public const string Library = "modelinfo_c";

#if NETCOREAPP3_0_OR_GREATER
        // .NET reads no dllmap: on Linux the versioned name is tried first,
        // then the runtime's own search.
        static NativeMethods()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeMethods).Assembly, (name, assembly, path) =>
            {
                IntPtr handle = IntPtr.Zero;
                if (name == Library && RuntimeInformation.IsOSPlatform(OSPlatform.Linux))
                    NativeLibrary.TryLoad("libmodelinfo_c.so.0", assembly, path, out handle);
                return handle;
            });
        }
#endif

        // Narrow text (LPStr) is the system's ANSI code page on Windows and
        // UTF-8 elsewhere, as the library takes it; registry text (LPWStr) is
        // UTF-16 everywhere.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr modelinfo_version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void modelinfo_free(IntPtr memory);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_identify(IntPtr name, UIntPtr nameSize, IntPtr serial, UIntPtr serialSize,
                                                    ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_get_int([MarshalAs(UnmanagedType.LPStr)] string key,
                                                   [MarshalAs(UnmanagedType.LPStr)] string path, out int value,
                                                   ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_get_ints([MarshalAs(UnmanagedType.LPStr)] string path,
                                                    [MarshalAs(UnmanagedType.LPArray, ArraySubType = UnmanagedType.LPStr)]
                                                    string[] keys,
                                                    UIntPtr count, [Out] int[] values, [Out] int[] statuses,
                                                    ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_read_json([MarshalAs(UnmanagedType.LPStr)] string path, out IntPtr text,
                                                     out UIntPtr length, ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_wmi_values([MarshalAs(UnmanagedType.LPStr)] string namespacePath,
                                                      [MarshalAs(UnmanagedType.LPStr)] string className,
                                                      [MarshalAs(UnmanagedType.LPStr)] string propertyName, int array,
                                                      out IntPtr values, out UIntPtr count, ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_read_identity(int value, [In, Out] ushort[] buffer, int length,
                                                         ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_write_identity(int value, ushort[] text, int length, ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_registry_read([MarshalAs(UnmanagedType.LPWStr)] string keyPath,
                                                         [MarshalAs(UnmanagedType.LPWStr)] string valueName,
                                                         [In, Out] byte[] data, out uint type, ref uint size,
                                                         ref NativeError error);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int modelinfo_registry_write([MarshalAs(UnmanagedType.LPWStr)] string keyPath,
                                                          [MarshalAs(UnmanagedType.LPWStr)] string valueName,
                                                          byte[] data, uint type, uint size, ref NativeError error);
    }
}
